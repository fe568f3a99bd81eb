#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlane {

struct UploadArgs {
    std::optional<std::string> import_path;
    bool skip_subfolders = false;
    std::optional<std::int64_t> number_threads;  // accepted, no effect
    std::optional<std::int64_t> max_attempts;    // accepted, no effect
    std::optional<std::string> video_import_path;
    bool dry_run = false;
};

void upload(const UploadArgs& args);

// Gives every image of the list the upload_finalized marker; an existing marker is left untouched.
// With a label, a progress bar shows the loop.
void flag_finalization(const std::vector<std::string>& finalize_file_list,
                       const std::optional<std::string>& progress_label = std::nullopt);

}  // namespace vorlane
