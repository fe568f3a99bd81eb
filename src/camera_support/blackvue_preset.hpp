// camera_support/: presets for particular cameras.
#pragma once

#include <string>

#include "base/option_record.hpp"

namespace vorlane {

// The option record to use for a video run, adjusted to the camera that recorded the videos: for BlackVue
// videos (make "blackvue" in any case, or the geotag source "blackvue_videos") the preset of
// apply_config_blackvue; otherwise the record unchanged.
OptionRecord apply_camera_specific_config(const OptionRecord& vars_args);

// Sets device_model to the model the first video names, device_make "Blackvue", geotag_source
// "blackvue_videos" and duplicate_angle 360. Throws std::runtime_error when the model cannot be read.
OptionRecord apply_config_blackvue(const OptionRecord& vars_args);

// The 10-character model name that the first video of a folder (or the given video) carries. Throws
// std::runtime_error when there is no video, or the video holds no readable model name.
std::string find_camera_model(const std::string& videos_folder);

}  // namespace vorlane
