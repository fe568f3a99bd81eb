#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// Paths as text, '/' separated: cheaper than std::filesystem::path for the many per-image paths, and
// byte-exact for names that are not UTF-8.

// `folder` and `name` joined by one separator; either part may be empty.
std::string join_path(const std::string& folder, std::string_view name);

// The folder part of a path: "" for a bare name, "/" for a name in the root folder.
std::string folder_of(const std::string& path);

// The last part of a path.
std::string name_of(const std::string& path);

// The deepest folder that holds every path of the list; absent for an empty list, or for a list that
// mixes absolute and relative paths.
std::optional<std::string> find_root_dir(const std::vector<std::string>& file_list);

}  // namespace vorlane
