#pragma once

#include <string>
#include <string_view>

namespace vorlane {

// Paths as text, '/' separated: cheaper than std::filesystem::path for the many per-image paths, and
// byte-exact for names that are not UTF-8.

// `folder` and `name` joined by one separator; either part may be empty.
std::string join_path(const std::string& folder, std::string_view name);

// The folder part of a path: "" for a bare name, "/" for a name in the root folder.
std::string folder_of(const std::string& path);

// The last part of a path.
std::string name_of(const std::string& path);

}  // namespace vorlane
