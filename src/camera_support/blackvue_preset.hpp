#pragma once

#include "base/option_record.hpp"

namespace vorlane {

// The option record to use for a video run, adjusted to the camera that recorded the videos.
OptionRecord apply_camera_specific_config(const OptionRecord& args);

}  // namespace vorlane
