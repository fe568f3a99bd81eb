/*
 * Picks the folder to lock from the parsed options and returns the lock object, which the caller
 * must keep for as long as it works there.
 */
#include "commands/import_path_guard.hpp"

#include <optional>
#include <string>

#include "base/file_io.hpp"
#include "base/path_parts.hpp"
#include "commands/step_args.hpp"
#include "log_store/processing.hpp"

namespace vorlane {

std::unique_ptr<ImportPathLock> lock_import_path(const OptionRecord& args) {
    std::optional<std::string> import_path, video_import_path;
    bool verbose = false;
    take(args, "import_path", import_path);
    take(args, "video_import_path", video_import_path);
    take(args, "verbose", verbose);
    std::optional<std::string> folder = import_path;
    // An empty import path counts as not given. With no usable video path either, the lock still
    // gets the absent or empty value.
    if ((!folder || folder->empty()) && video_import_path && !video_import_path->empty()) {
        folder = *video_import_path;
        // A video file stands for its folder. Making the path absolute first gives a bare name
        // such as clip.mp4 a parent folder.
        if (!is_folder_following_links(*folder)) folder = folder_of(absolute_path(*folder));
    }
    return std::make_unique<ImportPathLock>(folder, verbose);
}

}  // namespace vorlane
