// video/: videos: ffmpeg and ffprobe, the MP4 box walk, the BlackVue camera box.
#pragma once

#include <string>
#include <vector>

#include "base/child_process.hpp"

namespace vorlane {

// Runs ffmpeg or ffprobe (argv[0]). When the program cannot be started, throws std::runtime_error
// "<program> not found." followed by how to install it.
ChildResult run_media_tool(const std::vector<std::string>& argv, ChildOutput out = ChildOutput::capture,
                           ChildOutput err = ChildOutput::capture);

// Throws the same error unless `<program> -h` starts and succeeds.
void check_media_tool(const std::string& program);

// A user's file path as an argument of ffmpeg or ffprobe: made absolute, so it never begins with "-" (an
// option) nor with a protocol name ("concat:", "http:"), and is always read as a local file.
std::string media_path_argument(const std::string& path);

}  // namespace vorlane
