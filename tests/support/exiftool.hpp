#pragma once

#include <string>
#include <vector>

#include "base/json_format.hpp"
#include "support/run_program.hpp"

namespace vorlane::test {

// The full path of a program found on PATH; throws when it is not installed.
std::string find_on_path(const std::string& program);

// Runs exiftool, an independent reader of what we write; a failed run fails the current test.
ProgramResult exiftool(const std::vector<std::string>& args);

// The tags exiftool reads (`-j` and the given options and tag names) from one image, without the
// file's name.
Json exiftool_tags(std::vector<std::string> args, const std::string& path);

// The ImageDescription that exiftool reads from an image, parsed as JSON; null when there is none.
Json description_tag(const std::string& path);

// The JPEG file without its APP1 Exif segment (if any): what must not change when the EXIF data does.
std::string without_exif_segment(const std::string& jpeg);

}  // namespace vorlane::test
