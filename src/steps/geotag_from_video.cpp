/*
 * Makes a GPS track from each video's own data and geotags only that video's frames against it.
 * Both entry points share one loop and differ in the function they pass to it, which extracts a
 * track and decides what a bad video means: an absent result goes on to the next video, while an
 * exception leaves the loop and ends the whole call. Frames are matched to videos purely by folder
 * and file name.
 */
#include "steps/geotag_from_video.hpp"

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/path_parts.hpp"
#include "log_store/processing.hpp"
#include "steps/geotag_from_trace.hpp"
#include "traces/gpx_from_blackvue.hpp"
#include "traces/gpx_from_gopro.hpp"

namespace vorlane {
namespace {

std::vector<std::string> source_videos(const std::string& videos_path) {
    if (is_regular_file_following_links(videos_path)) return {videos_path};
    return get_video_file_list(videos_path, false);
}

// The images of the list by the name of their folder, each list in list order.
std::map<std::string, std::vector<std::string>> images_by_folder_name(const std::vector<std::string>& images) {
    // Keyed by the last folder name alone, so folders of the same name in different places share
    // one entry.
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& image : images) out[name_of(folder_of(image))].push_back(image);
    return out;
}

// The frames sampled from the video: in a folder named after the video, their names starting "<name>_".
std::vector<std::string> frames_of(const std::map<std::string, std::vector<std::string>>& by_folder,
                                   const std::string& name) {
    std::vector<std::string> frames;
    const auto it = by_folder.find(name);
    if (it == by_folder.end()) return frames;
    // The underscore is part of the test, so for a video named trip the frame trip_1.jpg matches
    // and trip2_1.jpg does not.
    for (const std::string& image : it->second)
        if (name_of(image).starts_with(name + "_")) frames.push_back(image);
    return frames;
}

// The GPX track of one video, or absent when the video is passed over (reported).
using TrackSource = std::function<std::optional<std::string>(const std::string& video)>;

void geotag_videos(const std::vector<std::string>& images, const std::string& import_path,
                   const std::string& videos_path, const GeotagOptions& options, const TrackSource& track) {
    const auto by_folder = images_by_folder_name(images);
    for (const std::string& video : source_videos(videos_path)) {
        // The track is made before the frames are looked for, so a video without frames still has
        // its GPS data read and its failures reported.
        const std::optional<std::string> gpx = track(video);
        if (!gpx) continue;
        const std::vector<std::string> frames = frames_of(by_folder, stem_of(name_of(video)));
        if (frames.empty()) {
            print_error("Error, no video frames extracted for video file " + video + " in import_path " +
                        import_path);
            continue;
        }
        // One call per video: with use_gps_start_time the earliest frame is found within this
        // video alone, and the capture times are read there because no known times are passed.
        geotag_from_gps_trace(frames, "gpx", *gpx, options);
    }
}

}  // namespace

void geotag_from_gopro_video(const std::vector<std::string>& process_file_list, const std::string& import_path,
                             const std::string& videos_path, const GeotagOptions& options) {
    const TrackSource track = [](const std::string& video) -> std::optional<std::string> {
        std::string gpx;
        std::string error;
        try {
            gpx = gpx_from_gopro(video);
        } catch (const std::runtime_error& failure) {
            error = failure.what();
        }
        // A caught exception leaves gpx empty, so it falls through to the same report as a
        // returned path that names no file.
        if (!gpx.empty() && is_regular_file_following_links(gpx)) return gpx;
        print_error("Error, failed extracting data from gopro geotag source path " + video + " due to " + error +
                    ", exiting...");
        return std::nullopt;
    };
    geotag_videos(process_file_list, import_path, videos_path, options, track);
}

void geotag_from_blackvue_video(const std::vector<std::string>& process_file_list, const std::string& import_path,
                                const std::string& videos_path, const GeotagOptions& options) {
    const TrackSource track = [](const std::string& video) -> std::optional<std::string> {
        std::pair<std::string, bool> result;
        try {
            result = gpx_from_blackvue(video);
        } catch (const std::runtime_error& failure) {
            print_error("Error, failed extracting data from blackvue geotag source path " + video + " due to " +
                        failure.what());
            return std::nullopt;
        }
        const auto& [gpx, stationary] = result;
        // Thrown outside the try above, so these two errors are not turned into a skipped video
        // but leave geotag_videos. They also come before the stationary test, so a stationary
        // video needs an existing track file to be merely skipped.
        if (gpx.empty()) throw std::runtime_error("Error, GPX path  not found: " + video + " holds no GPS points");
        if (!is_regular_file_following_links(gpx))
            throw std::runtime_error("Error, GPX path " + gpx + " not found");
        if (stationary) {
            print_error("Warning: Skipping stationary video " + video);
            return std::nullopt;
        }
        return gpx;
    };
    geotag_videos(process_file_list, import_path, videos_path, options, track);
}

}  // namespace vorlane
