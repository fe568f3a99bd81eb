/*
 * Splits and joins paths as plain text by searching for the last '/' or '.', without reading the
 * disk. without_extension isolates the name before calling stem_of, so a dot in a folder name is
 * not taken for the start of an extension. find_root_dir goes through std::filesystem::path
 * instead, because it has to compare whole components, not characters.
 */
#include "base/path_parts.hpp"

#include <filesystem>

namespace vorlane {

std::string join_path(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (name.empty()) return folder;
    if (folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stem_of(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return name;
    const size_t first_other = name.find_first_not_of('.');
    // In "..jpg" only dots come before the last one, so the whole name is kept, as is a name made
    // of dots alone.
    if (first_other == std::string::npos || first_other > dot) return name;
    return name.substr(0, dot);
}

std::string without_extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name_start) + stem_of(path.substr(name_start));
}

std::optional<std::string> find_root_dir(const std::vector<std::string>& file_list) {
    namespace fs = std::filesystem;
    if (file_list.empty()) return std::nullopt;
    const fs::path first = fs::path(file_list.front()).parent_path();
    // Starts as the first file's whole folder and can only shrink from there.
    std::vector<fs::path> common(first.begin(), first.end());
    for (const std::string& file : file_list) {
        const fs::path folder = fs::path(file).parent_path();
        if (folder.is_absolute() != first.is_absolute()) return std::nullopt;
        size_t shared = 0;
        for (auto part = folder.begin(); part != folder.end() && shared < common.size() && *part == common[shared];
             ++part)
            ++shared;
        // For folders /a/b/c and /a/b/d the shared parts are "/", "a" and "b", so three parts stay
        // and the root is /a/b.
        common.resize(shared);
    }
    fs::path root;
    for (const fs::path& part : common) root /= part;
    // Relative paths with no folder in common give an empty text, not an absent value.
    return root.string();
}

std::string relative_to(const std::string& path, const std::string& absolute_folder) {
    if (!path.starts_with(absolute_folder)) return path;
    std::string relative = path.substr(absolute_folder.size());
    if (relative.starts_with('/')) relative.erase(0, 1);
    return relative;
}

}  // namespace vorlane
