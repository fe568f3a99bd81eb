#pragma once
// Scans of an import path for the images and videos a step takes, as sorted absolute paths.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "log_store/log_root.hpp"

namespace vorlane {

// "No images to run <what>", and how to take processed images again: what a step prints when its scan
// finds nothing to do.
void print_no_images_to_run(const std::string& what);

// get_process_file_list, with which every step starts, also removes the temporary files that killed runs
// left beside the images it scans (named when verbose). Without rerun, the upload parameters and the
// description steps also take the images whose record of that step a killed run left behind: another
// sequence id than the records it is made from, or a description saved but never written and recorded.
std::vector<std::string> get_process_file_list(const std::string& import_path, const std::string& process,
                                               bool rerun, bool verbose, bool skip_subfolders,
                                               const std::optional<std::string>& root_dir = std::nullopt);
// Removes, anywhere under the import path (log and program folders included), the temporary files and
// folders of runs that have ended; those of a live run are left alone. Named when verbose.
void remove_temporary_files_of_dead_runs(const std::string& import_path, bool verbose);

std::vector<std::string> get_process_status_file_list(const std::string& import_path, const std::string& process,
                                                      ProcessStatus status, bool skip_subfolders,
                                                      const std::optional<std::string>& root_dir = std::nullopt);
std::vector<std::string> get_total_file_list(const std::string& import_path, bool skip_subfolders);
std::vector<std::string> get_upload_file_list(const std::string& import_path, bool skip_subfolders);
std::vector<std::string> get_success_upload_file_list(const std::string& import_path, bool skip_subfolders);
std::vector<std::string> get_success_only_manual_upload_file_list(const std::string& import_path,
                                                                  bool skip_subfolders);
// The sorted video files below a folder: regular files, or links to them, named like videos.
std::vector<std::string> get_video_file_list(const std::string& video_file, bool skip_subfolders);

// One walk of an import path for a step that takes one folder at a time, so that it never walks the
// tree again per folder: every folder in walk order (top down, `.vorlane` folders skipped), with the names
// of its files and the number of images at or below it.
struct FolderScan {
    std::string path;                // absolute
    std::vector<std::string> names;  // the files (anything but a folder), as a listing of the folder gives them
    bool holds_files = false;
    std::size_t images_below = 0;
};
std::vector<FolderScan> scan_folders(const std::string& import_path);

// What get_process_file_list(import_path, process, rerun, verbose, true, folder.path) returns and
// prints, from the folder's scan.
std::vector<std::string> get_process_file_list(const FolderScan& folder, const std::string& process, bool rerun);

}  // namespace vorlane
