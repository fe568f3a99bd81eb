#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace vorlane
