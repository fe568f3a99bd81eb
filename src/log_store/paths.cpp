/*
 * Derives the log store's places from a file's path and tells images and videos by the end of
 * their names. Nearly all of it is work on strings; sampling_root alone asks the file system, to
 * tell a video folder from a video file.
 */
#include "log_store/paths.hpp"

#include <algorithm>
#include <filesystem>

#include "base/file_io.hpp"
#include "base/path_parts.hpp"

namespace vorlane {
namespace fs = std::filesystem;

namespace {

bool ends_with_any(std::string_view name, std::initializer_list<std::string_view> endings) {
    // Only the name is lowered, so the endings must be given in lower case. The lambda takes
    // unsigned char because tolower is undefined for negative values.
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (std::string_view ending : endings) {
        if (lower.size() >= ending.size() &&
            lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    }
    return false;
}

}  // namespace

std::string log_rootpath(const std::string& filepath) {
    return join_path(join_path(join_path(folder_of(filepath), ".vorlane"), "logs"), stem_of(name_of(filepath)));
}

std::string processed_images_rootpath(const std::string& filepath) {
    return join_path(join_path(join_path(folder_of(filepath), ".vorlane"), "processed_images"), name_of(filepath));
}

bool is_processed_copy(const std::string& filepath) {
    return folder_of(filepath).ends_with("/.vorlane/processed_images");
}

std::string sampling_root(const std::optional<std::string>& import_path, const std::string& video_import_path) {
    std::string base;
    if (import_path && !import_path->empty()) {
        base = absolute_path(*import_path);
    } else {
        base = absolute_path(video_import_path);
        if (!is_folder_following_links(base)) base = folder_of(base);
    }
    return join_path(base, SAMPLED_FRAMES_FOLDER);
}

std::string absolute_path(const std::string& path) {
    // An empty path stands for the current folder. Normalising keeps a trailing slash, which the
    // loop strips; it stops at one character so that "/" survives.
    std::string out = fs::absolute(path.empty() ? "." : path).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

bool is_image_name(std::string_view name) {
    return ends_with_any(name, {"jpg", "jpeg", "tif", "tiff", "pgm", "pnm", "gif"});
}

bool is_video_name(std::string_view name) { return ends_with_any(name, {"mp4", "avi", "tavi", "mov", "mkv"}); }
}  // namespace vorlane
