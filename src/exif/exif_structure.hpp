#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// EXIF data (a TIFF structure) in which every entry of the primary, Exif and GPS directories can be
// decoded without reading outside the data.
struct ReadableExif {
    std::string tiff;                  // the data with every unreadable entry left out
    std::vector<std::string> skipped;  // one line per entry left out, naming it and why
};

// Leaves out the entries whose value lies outside the data or whose type is unknown (they carry no
// readable value, and other readers stop at them), and the pointers to sub-directories that lie outside.
// Throws std::runtime_error only when the header or the primary directory itself is broken.
ReadableExif readable_exif(std::string_view tiff);

// Silences the EXIF library's own messages, once for the whole program (readers may run on several
// threads): problems in a file reach the caller as errors, the library's warnings would only clutter.
void mute_exif_library();

}  // namespace vorlane
