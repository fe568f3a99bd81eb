#pragma once

#include <string>

#include "base/json_format.hpp"

namespace vorlane {

// What ffprobe reads of a media file: its JSON description with the members "format" and "streams".
// Throws std::runtime_error "ffprobe not found. ..." when ffprobe cannot run, "No such file: <path>"
// when path is not a regular file, and an error naming the file when ffprobe cannot read it.
Json get_ffprobe(const std::string& path);

// Copies stream `stream_id` of the file source, its packets as they are, into the file dest, replacing
// dest only once the copy is whole. Throws "No such file: <source>" or an error naming the command and
// its exit status.
void extract_stream(const std::string& source, const std::string& dest, int stream_id);

}  // namespace vorlane
