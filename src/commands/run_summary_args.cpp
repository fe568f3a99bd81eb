/*
 * Turns a command's options into the arguments of the closing run summary, and wraps the upload so
 * that a stopped run is summed up too. The wrapper builds its summary through the same function as
 * a run that ends normally.
 */
#include "commands/run_summary_args.hpp"

#include <string>

#include "base/error.hpp"
#include "base/file_io.hpp"
#include "commands/step_args.hpp"
#include "log_store/step_import_path.hpp"

namespace vorlane {

RunSummaryArgs run_summary_args(const OptionRecord& args, std::optional<std::vector<SequenceGroup>> sent) {
    std::optional<std::string> import_path, video_import_path;
    RunSummaryArgs summary;
    take(args, "import_path", import_path);
    take(args, "video_import_path", video_import_path);
    take(args, "skip_subfolders", summary.skip_subfolders);
    take(args, "dry_run", summary.dry_run);
    take(args, "user_name", summary.user_name);
    std::string geotag_source;
    take(args, "geotag_source", geotag_source);
    // With another source the path keeps its default, even if the options hold one.
    if (geotag_source == "gpx" || geotag_source == "nmea")
        take(args, "geotag_source_path", summary.geotag_source_path);
    summary.import_path = step_import_path(import_path, video_import_path);
    summary.sent = std::move(sent);
    return summary;
}

std::vector<SequenceGroup> upload_then_summary_on_stop(const OptionRecord& args) {
    try {
        return upload(upload_args(args));
    } catch (const RunStopped&) {
        // A run stopped because its folder is missing has said so and has nothing to sum up.
        std::optional<std::string> import_path, video_import_path;
        take(args, "import_path", import_path);
        take(args, "video_import_path", video_import_path);
        // A non-empty import path decides alone; the video path counts only when the import path
        // is absent or empty.
        const bool found = import_path && !import_path->empty()
                               ? is_folder_following_links(*import_path)
                               : video_import_path && exists_following_links(*video_import_path);
        // The empty list, unlike nullopt, marks a command that uploads.
        if (found) print_run_summary(run_summary_args(args, std::vector<SequenceGroup>{}));
        // Rethrowing keeps the caller from going on to its later steps.
        throw;
    }
}

}  // namespace vorlane
