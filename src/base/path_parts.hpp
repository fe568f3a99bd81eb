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

// The name without its last extension; dots at the start of the name do not start an extension
// ("a.b.jpg" gives "a.b", ".jpg" stays ".jpg").
std::string stem_of(const std::string& name);

// The path with the last extension of its name taken off (the stem of the name in its folder).
std::string without_extension(const std::string& path);

// The path below an (absolute) folder, without a leading separator; the path itself when it lies elsewhere.
std::string relative_to(const std::string& path, const std::string& absolute_folder);

// The deepest folder that holds every path of the list; absent for an empty list, or for a list that
// mixes absolute and relative paths.
std::optional<std::string> find_root_dir(const std::vector<std::string>& file_list);

}  // namespace vorlane
