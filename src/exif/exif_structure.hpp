#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlane {

// EXIF data (a TIFF structure) in which every entry of the primary, Exif, GPS, interoperability and
// thumbnail directories can be decoded without reading outside the data.
struct ReadableExif {
    std::string tiff;                  // the data with every unreadable entry left out
    std::vector<std::string> skipped;  // one line per entry left out, naming it and why
};

// Leaves out the entries whose value lies outside the data or whose type is unknown (they carry no
// readable value, and other readers stop at them), and the pointers to sub-directories that lie outside.
// Throws std::runtime_error only when the header or the primary directory itself is broken.
ReadableExif readable_exif(std::string_view tiff);

// The directories whose entries a JPEG's EXIF data keeps when it is written.
enum class ExifDirectory { Primary, Exif, Gps, Interoperability, Thumbnail };

// The entries of those directories, as (directory, tag) pairs; absent when the structure cannot be walked
// (a directory outside the data, a loop of links).
std::optional<std::set<std::pair<ExifDirectory, std::uint16_t>>> exif_entries(std::string_view tiff);

// An entry of the primary directory looked up by tag: the last one with the tag, as the EXIF library's
// data keeps it. `text` holds an ASCII value up to its first NUL byte.
struct PrimaryEntry {
    enum class Kind { absent, text, other } kind = Kind::absent;
    std::string text;
};
// For data readable_exif has made readable.
PrimaryEntry primary_entry(std::string_view tiff, std::uint16_t tag);

// Silences the EXIF library's own messages, once for the whole program (readers may run on several
// threads): problems in a file reach the caller as errors, the library's warnings would only clutter.
void mute_exif_library();

}  // namespace vorlane
