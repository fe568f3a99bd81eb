#include "log_store/scans.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/console.hpp"
#include "base/description_record.hpp"
#include "base/file_io.hpp"
#include "base/path_parts.hpp"
#include "log_store/image_state.hpp"
#include "log_store/left_out_files.hpp"
#include "log_store/log_root.hpp"
#include "log_store/paths.hpp"
#include "log_store/property_files.hpp"

namespace vorlane {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view LOGS_FOLDER_MARK = ".vorlane/logs";

// `interpolate --keep_original` writes "<name>_processed.<ext>" beside each photo: a copy, not a new photo.
bool is_copy_beside_original(const std::string& folder, std::string_view name) {
    constexpr std::string_view SUFFIX = "_processed";
    const size_t dot = name.rfind('.');
    const size_t stem_end = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
    if (stem_end <= SUFFIX.size() || name.substr(stem_end - SUFFIX.size(), SUFFIX.size()) != SUFFIX) return false;
    const std::string original =
        std::string(name.substr(0, stem_end - SUFFIX.size())) + std::string(name.substr(stem_end));
    return is_regular_file_following_links(join_path(folder, original));
}

// An image file of the folder that is a photo of its own.
bool is_photo(const std::string& folder, std::string_view name) {
    return is_image_name(name) && !is_copy_beside_original(folder, name);
}

// The names in one folder (files and subfolders), as a plain listing gives them.
struct Listing {
    std::vector<std::string> files;    // regular files and anything that is not a folder
    std::vector<std::string> folders;  // folders, links to folders included
};

Listing list_folder(const std::string& folder) {
    Listing out;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) throw std::system_error(errno, std::generic_category(), folder);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool folder_entry = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            folder_entry = is_folder_following_links(join_path(folder, name));
        (folder_entry ? out.folders : out.files).push_back(name);
    }
    ::closedir(dir);
    std::sort(out.files.begin(), out.files.end());
    std::sort(out.folders.begin(), out.folders.end());
    return out;
}

using Visit = std::function<void(const std::string& folder, const std::string& name)>;

// Walks the tree below `top` (included), top down, without following links to folders; with
// `skip_program_folders` it enters no `.vorlane` folder below `top`, and nothing when `top` lies in a log
// folder. Calls `visit` for every file whose name passes the test, and `others`, when given, for the rest.
void walk(const std::string& top, bool skip_program_folders,
          const std::function<bool(std::string_view)>& name_test, const Visit& visit,
          const Visit* others = nullptr) {
    if (skip_program_folders && top.find(LOGS_FOLDER_MARK) != std::string::npos) return;
    Listing listing;
    try {
        listing = list_folder(top);
    } catch (const std::system_error&) {
        return;  // unreadable folders are passed over
    }
    for (const auto& name : listing.files) {
        if (name_test(name))
            visit(top, name);
        else if (others != nullptr)
            (*others)(top, name);
    }
    for (const auto& name : listing.folders) {
        if (skip_program_folders && name == PROGRAM_FOLDER) continue;
        const std::string child = join_path(top, name);
        struct stat info {};
        if (::lstat(child.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) continue;
        walk(child, skip_program_folders, name_test, visit, others);
    }
}

using ImageTest = std::function<bool(const std::string& image)>;

// The image scan: a listing of one folder with `skip_subfolders`, else the tree walk from `import_path`.
// Only files count: a folder named like an image is none. `count_all`, when given, receives the number
// of image files met by the walk whatever the test says; `others`, when given, sees every other file.
std::vector<std::string> scan(const std::string& import_path, bool skip_subfolders,
                              const std::optional<std::string>& root_dir, const ImageTest& test,
                              std::size_t* count_all = nullptr, const Visit* others = nullptr) {
    std::vector<std::string> out;
    if (skip_subfolders) {
        const std::string folder = absolute_path(root_dir.value_or(import_path));
        // Log folders hold no photos, as the tree walk and the count of images below know.
        if (folder.find(LOGS_FOLDER_MARK) != std::string::npos) return out;
        const Listing listing = list_folder(folder);
        for (const auto& name : listing.files) {
            if (!is_image_name(name)) {
                if (others != nullptr) (*others)(folder, name);
                continue;
            }
            if (is_copy_beside_original(folder, name)) continue;
            std::string image = join_path(folder, name);
            if (test(image)) out.push_back(std::move(image));
        }
    } else {
        std::size_t all = 0;
        walk(
            absolute_path(import_path), true, is_image_name,
            [&](const std::string& folder, const std::string& name) {
                if (is_copy_beside_original(folder, name)) return;
                ++all;
                std::string image = join_path(folder, name);
                if (test(image)) out.push_back(std::move(image));
            },
            others);
        if (count_all != nullptr) *count_all = all;
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::size_t count_images_below(const std::string& folder) {
    std::size_t count = 0;
    walk(absolute_path(folder), true, is_image_name,
         [&](const std::string& top, const std::string& name) { count += !is_copy_beside_original(top, name); });
    return count;
}

void print_processing_start(std::size_t total, std::size_t count, const std::string& process) {
    Message() << "Running " << process << " for " << count << " images, skipping "
              << static_cast<long long>(total) - static_cast<long long>(count) << " images.";
}

// The upload parameters member that holds the sequence id the upload groups an image by.
constexpr const char* UPLOAD_KEY = "key";

// A member of a property file, or absent when the file or the member is missing.
std::optional<Json> recorded_member(const std::string& file, const char* member) {
    const Json record = load_json(file);
    if (!record.is_object()) return std::nullopt;
    const auto it = record.find(member);
    if (it == record.end()) return std::nullopt;
    return *it;
}

// Whether the image's upload parameters or description, recorded by an earlier run, are behind what a later
// run killed before this step left: a new sequencing (another sequence id than the records they are made
// from), or, for the description, a new property file saved before the image was written and recorded (it
// is then newer than the success marker). The upload groups images by their parameters and sends their
// descriptions, so these must agree with the records and with the image.
bool record_outdated(const std::string& image, const std::string& process) {
    if (process != UPLOAD_PARAMS_PROCESS && process != IMAGE_DESCRIPTION_PROCESS) return false;
    const std::string log_root = log_rootpath(image);
    if (has_marker(log_root, UPLOAD_SUCCESS_MARKER) || has_marker(log_root, DUPLICATE_MARKER)) return false;
    const auto sequence = recorded_member(property_file(log_root, SEQUENCE_PROCESS), VOR_SEQUENCE_UUID);
    if (process == UPLOAD_PARAMS_PROCESS)
        return sequence && recorded_member(property_file(log_root, UPLOAD_PARAMS_PROCESS), UPLOAD_KEY) != sequence;
    const std::string description_file = property_file(log_root, IMAGE_DESCRIPTION_PROCESS);
    const auto saved = identity_of(description_file);
    const auto recorded =
        identity_of(join_path(log_root, status_marker(IMAGE_DESCRIPTION_PROCESS, ProcessStatus::success)));
    if (saved && recorded && saved->modified_ns > recorded->modified_ns) return true;
    const auto described = recorded_member(description_file, VOR_SEQUENCE_UUID);
    if (sequence && described != sequence) return true;
    const auto key = recorded_member(property_file(log_root, UPLOAD_PARAMS_PROCESS), UPLOAD_KEY);
    return key && described != key;
}

}  // namespace

void print_no_images_to_run(const std::string& what) {
    Message() << "No images to run " << what << "\n"
              << "If the images have already been processed and not yet uploaded, they can be processed again, "
                 "by passing the argument --rerun";
}

std::vector<std::string> get_process_file_list(const std::string& import_path, const std::string& process,
                                               bool rerun, bool verbose, bool skip_subfolders,
                                               const std::optional<std::string>& root_dir) {
    std::size_t all = 0;
    LeftOutFiles left_out(absolute_path(skip_subfolders ? root_dir.value_or(import_path) : import_path));
    // Every step starts here, so this is where the temporary files of killed runs beside the images go.
    const Visit remove_left_overs = [verbose, &left_out](const std::string& folder, const std::string& name) {
        left_out.add(folder, name);
        const auto owner = temporary_file_owner(name);
        if (!owner || process_is_running(*owner)) return;
        const std::string path = join_path(folder, name);
        if (!remove_if_present(path)) return;
        if (verbose) Message() << "Removed " << path << ", a temporary file left by an interrupted run.";
    };
    auto images = scan(
        import_path, skip_subfolders, root_dir,
        [&](const std::string& image) {
            return preform_process(image, process, rerun) || (!rerun && record_outdated(image, process));
        },
        &all, &remove_left_overs);
    // The walk has already met every image of the tree; only a folder listing needs its own count.
    const std::size_t total = skip_subfolders ? count_images_below(root_dir.value_or(import_path)) : all;
    print_processing_start(total, images.size(), process);
    report_left_out_once(left_out);
    return images;
}

namespace {

// Whether a file or folder named like a temporary one belongs to a run that has ended. A name that carries
// this run's own id is one a dead run left: this run makes its temporary files after the sweep.
bool left_by_dead_run(const std::string& name) {
    const auto owner = temporary_file_owner(name);
    return owner && (*owner == ::getpid() || !process_is_running(*owner));
}

void remove_dead_runs_files(const std::string& folder, bool verbose) {
    Listing listing;
    try {
        listing = list_folder(folder);
    } catch (const std::system_error&) {
        return;  // unreadable folders are passed over
    }
    const auto removed = [&](const std::string& path) {
        if (verbose) Message() << "Removed " << path << ", a temporary file left by an interrupted run.";
    };
    for (const auto& name : listing.files) {
        if (!left_by_dead_run(name)) continue;
        const std::string path = join_path(folder, name);
        if (::unlink(path.c_str()) == 0) removed(path);  // one that cannot be removed is no reason to stop
    }
    for (const auto& name : listing.folders) {
        const std::string child = join_path(folder, name);
        struct stat info {};
        if (::lstat(child.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
        if (!left_by_dead_run(name)) {
            remove_dead_runs_files(child, verbose);
            continue;
        }
        std::error_code ignored;
        if (fs::remove_all(child, ignored) > 0) removed(child);
    }
}

}  // namespace

void remove_temporary_files_of_dead_runs(const std::string& import_path, bool verbose) {
    remove_dead_runs_files(absolute_path(import_path), verbose);
}

std::vector<std::string> get_process_status_file_list(const std::string& import_path, const std::string& process,
                                                      ProcessStatus status, bool skip_subfolders,
                                                      const std::optional<std::string>& root_dir) {
    return scan(import_path, skip_subfolders, root_dir,
                [&](const std::string& image) { return process_status(image, process, status); });
}

std::vector<std::string> get_total_file_list(const std::string& import_path, bool skip_subfolders) {
    return scan(import_path, skip_subfolders, std::nullopt, [](const std::string&) { return true; });
}

std::vector<std::string> get_upload_file_list(const std::string& import_path, bool skip_subfolders) {
    return scan(import_path, skip_subfolders, std::nullopt, preform_upload);
}

std::vector<std::string> get_success_upload_file_list(const std::string& import_path, bool skip_subfolders) {
    return scan(import_path, skip_subfolders, std::nullopt, success_upload);
}

std::vector<std::string> get_success_only_manual_upload_file_list(const std::string& import_path,
                                                                  bool skip_subfolders) {
    return scan(import_path, skip_subfolders, std::nullopt, success_only_manual_upload);
}

std::vector<std::string> get_video_file_list(const std::string& video_file, bool skip_subfolders) {
    std::vector<std::string> out;
    const std::string top = absolute_path(video_file);
    // Only regular files (a link counts as what it points to): a pipe named like a video would keep
    // ffmpeg or the box reader waiting forever.
    const auto keep = [&](const std::string& folder, const std::string& name) {
        std::string path = join_path(folder, name);
        if (is_regular_file_following_links(path)) out.push_back(std::move(path));
    };
    if (skip_subfolders) {
        for (const auto& name : list_folder(top).files) {
            if (is_video_name(name)) keep(top, name);
        }
    } else {
        walk(top, false, is_video_name, keep);
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

std::size_t scan_folder_tree(const std::string& folder, std::vector<FolderScan>& out) {
    if (folder.find(LOGS_FOLDER_MARK) != std::string::npos) return 0;
    Listing listing;
    try {
        listing = list_folder(folder);
    } catch (const std::system_error&) {
        return 0;
    }
    const size_t index = out.size();
    out.push_back({folder, {}, !listing.files.empty(), 0});
    std::size_t images = 0;
    for (const auto& name : listing.files) {
        if (is_photo(folder, name)) ++images;
    }
    for (const auto& name : listing.folders) {
        if (name == PROGRAM_FOLDER) continue;
        const std::string child = join_path(folder, name);
        struct stat info {};
        if (::lstat(child.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) continue;
        images += scan_folder_tree(child, out);
    }
    out[index].names = std::move(listing.files);
    out[index].images_below = images;
    return images;
}

}  // namespace

std::vector<FolderScan> scan_folders(const std::string& import_path) {
    std::vector<FolderScan> out;
    scan_folder_tree(absolute_path(import_path), out);
    return out;
}

std::vector<std::string> get_process_file_list(const FolderScan& folder, const std::string& process, bool rerun) {
    std::vector<std::string> images;
    for (const auto& name : folder.names) {
        if (!is_photo(folder.path, name)) continue;
        std::string image = join_path(folder.path, name);
        if (preform_process(image, process, rerun)) images.push_back(std::move(image));
    }
    std::sort(images.begin(), images.end());
    print_processing_start(folder.images_below, images.size(), process);
    return images;
}

}  // namespace vorlane
