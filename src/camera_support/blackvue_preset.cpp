/*
 * Adjusts the options of a video run to BlackVue cameras, reading the camera model out of the
 * first video. apply_camera_specific_config decides whether the preset applies,
 * apply_config_blackvue fills it in on a copy of the record, and find_camera_model opens the
 * video.
 */
#include "camera_support/blackvue_preset.hpp"

#include <optional>
#include <stdexcept>

#include "base/file_io.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "log_store/processing.hpp"
#include "video/blackvue_box.hpp"

namespace vorlane {

OptionRecord apply_camera_specific_config(const OptionRecord& vars_args) {
    const std::string* make = text_option(vars_args, "device_make");
    const std::string* source = text_option(vars_args, "geotag_source");
    // The make is compared without regard to case, the geotag source exactly.
    if ((make != nullptr && to_lower_ascii(*make) == "blackvue") ||
        (source != nullptr && *source == "blackvue_videos"))
        return apply_config_blackvue(vars_args);
    return vars_args;
}

OptionRecord apply_config_blackvue(const OptionRecord& vars_args) {
    OptionRecord args = vars_args;
    const std::string* videos = text_option(args, "video_import_path");
    // Without a video path there is no camera to ask; sampling reports the missing path.
    if (videos == nullptr) return args;
    // The path is used before the new entry is made, as the right side of an assignment is
    // evaluated first. The preset replaces values the user gave for these four options.
    args["device_model"] = find_camera_model(*videos);
    args["device_make"] = std::string("Blackvue");
    args["geotag_source"] = std::string("blackvue_videos");
    args["duplicate_angle"] = std::int64_t{360};
    return args;
}

std::string find_camera_model(const std::string& videos_folder) {
    const std::vector<std::string> videos = is_regular_file_following_links(videos_folder)
                                                ? std::vector<std::string>{videos_folder}
                                                : get_video_file_list(videos_folder, false);
    if (videos.empty()) throw std::runtime_error("No video found in " + videos_folder);
    const std::string& video = videos.front();
    std::optional<std::string> model;
    try {
        const FileBytes file(video);
        // A video without the box leaves the model empty, which is reported below.
        if (const std::optional<Mp4Box> box = find_blackvue_box(file)) model = blackvue_model(file, *box);
    } catch (const Mp4Error& fault) {
        // Thrown anew so that the message names the video and callers meet one kind of error.
        throw std::runtime_error("camera model not found in " + video + ": " + fault.what());
    }
    if (!model) throw std::runtime_error("camera model not found in " + video);
    if (!is_valid_utf8(*model)) throw std::runtime_error("the camera model in " + video + " is not UTF-8 text");
    return *model;
}

}  // namespace vorlane
