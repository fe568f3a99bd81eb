/*
 * Settles which folder a step works on, and ends the run by an exception when the video path or
 * that folder does not exist.
 */
#include "log_store/step_import_path.hpp"

#include <stdexcept>

#include "base/console.hpp"
#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/utils.hpp"
#include "log_store/processing.hpp"

namespace vorlane {
namespace {

// Raise leaves from inside the switch with the message in the exception; the printing cases break
// out and reach RunStopped, which carries no message.
[[noreturn]] void stop(MissingPathReport report, const std::string& message) {
    switch (report) {
        case MissingPathReport::Print: Message() << message; break;
        // The error event carries text, and a path need not be UTF-8.
        case MissingPathReport::PrintError: print_error(force_decode(message)); break;
        case MissingPathReport::Raise: throw std::runtime_error(message);
    }
    throw RunStopped();
}

}  // namespace

std::string step_import_path(const std::optional<std::string>& import_path,
                             const std::optional<std::string>& video_import_path, MissingPathReports reports) {
    std::string folder = import_path.value_or("");
    if (video_import_path) {
        if (!is_folder_following_links(*video_import_path) && !is_regular_file_following_links(*video_import_path))
            stop(reports.video, "Error, video path " + *video_import_path + " does not exist, exiting...");
        // Replaces the import path, so the check below applies to the folder sampling_root
        // returns, which must already exist.
        folder = sampling_root(import_path, *video_import_path);
    }
    // With neither path given, folder is still empty here and is reported like a missing
    // directory.
    if (folder.empty() || !is_folder_following_links(folder))
        stop(reports.folder, "Error, import directory " + folder + " does not exist, exiting...");
    return folder;
}

}  // namespace vorlane
