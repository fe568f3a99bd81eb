#include "log_store/step_import_path.hpp"

#include <sys/stat.h>

#include <iostream>

#include "base/error.hpp"
#include "log_store/processing.hpp"

namespace vorlane {
namespace {

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool is_folder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string step_import_path(const std::optional<std::string>& import_path,
                             const std::optional<std::string>& video_import_path) {
    std::optional<std::string> folder = import_path;
    if (video_import_path) {
        if (video_import_path->empty() || !exists(*video_import_path)) {
            std::cout << "Error, video path " << *video_import_path << " does not exist, exiting..." << std::endl;
            throw RunStopped();
        }
        folder = sampling_root(import_path, *video_import_path);
    }
    if (!folder || folder->empty() || !is_folder(*folder)) {
        print_error("Error, import directory " + folder.value_or("") + " does not exist, exiting...");
        throw RunStopped();
    }
    return *folder;
}

}  // namespace vorlane
