/*
 * Answers questions about log roots, markers and processed copies from the run's index first, and
 * asks the file system only when the index knows nothing. The functions that create, commit or
 * remove files change the disk first and tell the index afterwards, so a call that throws on the
 * way records nothing that did not happen. When the outcome on disk is unclear, the whole log root
 * is forgotten and later questions go to the file system again.
 */
#include "log_store/log_root.hpp"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "base/datetime.hpp"
#include "base/file_io.hpp"
#include "base/path_parts.hpp"
#include "log_store/log_folder_index.hpp"

namespace vorlane {
namespace fs = std::filesystem;

// One mkdir settles the case of a parent that exists. Any error but EEXIST, such as a missing
// parent, goes on to create_directories, which throws when it fails as well.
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
    if (const std::optional<bool> known = indexed_file(log_root, marker)) return *known;
    return exists_following_links(join_path(log_root, marker));
}

bool log_root_exists(const std::string& log_root) {
    if (const std::optional<bool> known = indexed_log_root(log_root)) return *known;
    return exists_following_links(log_root);
}

bool log_root_is_folder(const std::string& log_root) {
    if (const std::optional<bool> known = indexed_log_root(log_root)) return *known;
    return is_folder_following_links(log_root);
}

Replacing replacing_in_log_root(const std::string& path) {
    // An empty optional is not equal to false, so only a known absence gives `nothing`; an unknown
    // file gives `maybe`.
    return indexed_file(folder_of(path), name_of(path)) == false ? Replacing::nothing : Replacing::maybe;
}

bool processed_copy_exists(const std::string& copy) {
    // Only a folder known to be missing saves the file system call. An unknown one passes the
    // first test, and the copy itself is looked at.
    return indexed_processed_copy(copy) != false && is_regular_file_following_links(copy);
}

bool make_log_root(const std::string& log_root) {
    const std::optional<bool> known = indexed_log_root(log_root);
    if (known == true) return false;
    const bool made = make_folders(log_root);
    if (made)
        note_log_root_made(log_root);
    else if (known == false)
        forget_log_root(log_root);  // there after all: made by someone else
    return made;
}

std::vector<std::string> commit_log_files(const std::vector<StagedFile>& files, FolderFlush folder_flush,
                                          std::span<const std::string> texts) {
    std::vector<std::string> errors = commit_staged_files(files, folder_flush);
    // `errors` runs parallel to `files`. `texts` may be shorter or empty: files past its end are
    // noted without a text, which drops the one kept for them.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (errors[i].empty() && i < texts.size())
            note_file_written(files[i].path, texts[i]);
        else if (errors[i].empty())
            note_file_written(files[i].path);
        else
            forget_log_root(folder_of(files[i].path));  // what is there now is not known
    }
    return errors;
}

void create_marker(const std::string& path, MarkerWrite write) {
    if (write == MarkerWrite::truncate)
        create_empty_file(path);
    else
        ensure_file_exists(path);
    note_file_written(path);
}

std::string marker_stamp() { return DateTime::utc_now().strftime("%Y_%m_%d_%H_%M_%S"); }

void create_marker_with_history(const std::string& marker_path, const std::string& stamp, std::string_view text) {
    if (text.empty())
        create_empty_file(marker_path);
    else
        write_file_atomically(marker_path, text);
    note_file_written(marker_path);
    create_empty_file(marker_path + "_" + stamp);
}

bool remove_if_present(const std::string& path) {
    const std::string log_root = folder_of(path);
    if (indexed_file(log_root, name_of(path)) == false) return false;
    const bool removed = ::unlink(path.c_str()) == 0;
    // ENOENT tells the index the same as a removal, that the file is gone, but the caller still
    // gets false because this call removed nothing.
    if (removed || errno == ENOENT) {
        note_file_removed(path);
        return removed;
    }
    throw std::system_error(errno, std::generic_category(), "cannot remove " + path);
}

}  // namespace vorlane
