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

}  // namespace vorlane
