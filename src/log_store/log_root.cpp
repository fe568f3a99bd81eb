#include "log_store/log_root.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "base/datetime.hpp"
#include "base/file_io.hpp"
#include "base/path_parts.hpp"

namespace vorlane {
namespace fs = std::filesystem;

bool make_folders(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errno == EEXIST) return false;
    return fs::create_directories(path);
}

std::string property_file(const std::string& log_root, std::string_view process) {
    return join_path(log_root, std::string(process) + ".json");
}

const char* status_text(ProcessStatus status) { return status == ProcessStatus::success ? "success" : "failed"; }

std::string status_marker(std::string_view process, ProcessStatus status) {
    return std::string(process) + "_" + status_text(status);
}

bool has_status(const std::string& log_root, std::string_view process, ProcessStatus status) {
    return has_marker(log_root, status_marker(process, status));
}

bool has_marker(const std::string& log_root, std::string_view marker) {
    return exists_following_links(join_path(log_root, marker));
}

std::string marker_stamp() { return DateTime::utc_now().strftime("%Y_%m_%d_%H_%M_%S"); }

void create_marker_with_history(const std::string& marker_path, const std::string& stamp, std::string_view text) {
    if (text.empty())
        create_empty_file(marker_path);
    else
        write_file_atomically(marker_path, text);
    create_empty_file(marker_path + "_" + stamp);
}

bool remove_if_present(const std::string& path) {
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    throw std::system_error(errno, std::generic_category(), "cannot remove " + path);
}

}  // namespace vorlane
