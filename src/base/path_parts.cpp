#include "base/path_parts.hpp"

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
    if (first_other == std::string::npos || first_other > dot) return name;
    return name.substr(0, dot);
}

std::string without_extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name_start) + stem_of(path.substr(name_start));
}

}  // namespace vorlane
