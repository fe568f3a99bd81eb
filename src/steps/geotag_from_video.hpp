#pragma once

#include <string>
#include <vector>

#include "steps/geotag_from_trace.hpp"

namespace vorlane {

// The video sources of the geotagging step: videos_path names a video or a folder of videos, and
// the frames sampled from each video ("<video name>/<video name>_<n>.jpg" in the list) are geotagged
// against the GPX track made from that video's own GPS data. Images of no listed video are left alone.
// A GoPro video whose track cannot be read is reported and passed over.
void geotag_from_gopro_video(const std::vector<std::string>& process_file_list, const std::string& import_path,
                             const std::string& videos_path, const GeotagOptions& options);

// The same for BlackVue videos; a video whose GPS log cannot be read is reported and passed over, a
// stationary one is passed over with a warning, and one without GPS points stops the run.
void geotag_from_blackvue_video(const std::vector<std::string>& process_file_list, const std::string& import_path,
                                const std::string& videos_path, const GeotagOptions& options);

}  // namespace vorlane
