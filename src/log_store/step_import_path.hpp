#pragma once

#include <optional>
#include <string>

namespace vorlane {

// How a step tells that a path it was given is missing. The run ends with status 1 in every case.
enum class MissingPathReport {
    Print,       // the message on standard output, then RunStopped
    PrintError,  // the message through print_error (standard output and an error event), then RunStopped
    Raise,       // a std::runtime_error holding the message, which main prints on standard error
};

// The report of a missing video path and of a missing import folder; the steps differ in them.
struct MissingPathReports {
    MissingPathReport video = MissingPathReport::Print;
    MissingPathReport folder = MissingPathReport::PrintError;
};

// The folder a step works on: the sampling root when a video import path is given, else the import
// path. Reports "Error, video path ... does not exist, exiting..." when the video path is neither a
// folder nor a file, and "Error, import directory ... does not exist, exiting..." when the folder is
// missing, each as `reports` says.
std::string step_import_path(const std::optional<std::string>& import_path,
                             const std::optional<std::string>& video_import_path, MissingPathReports reports = {});

}  // namespace vorlane
