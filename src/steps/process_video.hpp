#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/number.hpp"

namespace vorlane {

struct SampleVideoArgs {
    std::optional<std::string> video_import_path;
    std::optional<std::string> import_path;
    Number video_sample_interval = 2;              // seconds
    std::optional<std::int64_t> video_start_time;  // milliseconds since the Unix epoch
    Number video_duration_ratio = 1.0;
    bool verbose = false;
    bool skip_subfolders = false;
};

void sample_video(const SampleVideoArgs& args);

}  // namespace vorlane
