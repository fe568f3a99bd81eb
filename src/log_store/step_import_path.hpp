#pragma once

#include <optional>
#include <string>

namespace vorlane {

// The folder a processing step works on: the sampling root when a video import path is given, else the
// import path. Prints "Error, video path ... does not exist, exiting..." or reports "Error, import
// directory ... does not exist, exiting..." and throws RunStopped when the path is missing.
std::string step_import_path(const std::optional<std::string>& import_path,
                             const std::optional<std::string>& video_import_path);

}  // namespace vorlane
