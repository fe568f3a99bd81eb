#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "base/rational.hpp"

namespace vorlane {

// One value of a numeric EXIF tag: an integer, a rational kept as its two integers, or a float.
using TagNumber = std::variant<std::int64_t, Rational, double>;

// What a tag holds: the text of an ASCII tag (up to its first NUL), or the values of a numeric tag.
using TagValues = std::variant<std::string, std::vector<TagNumber>>;

// Tags by full name: "Image Make", "EXIF DateTimeOriginal", "GPS GPSLatitude", "Image Tag 0x9213".
using TagMap = std::map<std::string, TagValues>;

// The tags of an image file through Exiv2 (a JPEG's EXIF block is first made readable, see
// exif_structure), and in `skipped` the entries left out as unreadable. A Netpbm image or a JPEG without
// EXIF data gives no tags. Throws what the file reading and the library throw.
TagMap read_exif_tags(const std::string& filename, std::vector<std::string>& skipped);

}  // namespace vorlane
