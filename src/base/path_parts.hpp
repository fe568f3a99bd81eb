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

// The name without its last extension; dots at the start of the name do not start an extension
// ("a.b.jpg" gives "a.b", ".jpg" stays ".jpg").
std::string stem_of(const std::string& name);

// The path with the last extension of its name taken off (the stem of the name in its folder).
std::string without_extension(const std::string& path);

}  // namespace vorlane
