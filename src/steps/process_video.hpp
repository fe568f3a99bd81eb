#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.hpp"
#include "base/number.hpp"

namespace vorlane {

// Digits of the frame number in a frame's name (clip_000001.jpg).
constexpr int ZERO_PADDING = 6;
// The two forms of a video's creation time that are read; in the second the fraction must be zero.
inline constexpr const char* TIME_FORMAT = "%Y-%m-%d %H:%M:%S";
inline constexpr const char* TIME_FORMAT_2 = "%Y-%m-%dT%H:%M:%S.000000Z";
// The record, in the log root of the video path, of the sampling roots it was sampled into.
inline constexpr const char* VIDEO_PROCESS_RECORD = "video_process.json";

struct SampleVideoArgs {
    std::optional<std::string> video_import_path;
    std::optional<std::string> import_path;
    Number video_sample_interval = 2;              // seconds
    std::optional<std::int64_t> video_start_time;  // milliseconds since the Unix epoch
    Number video_duration_ratio = 1.0;
    bool verbose = false;
    bool skip_subfolders = false;
};

// Cuts one JPEG frame every video_sample_interval seconds from each video into
// "<sampling root>/<video name>/<video name>_<n>.jpg" and writes each frame's capture time (the time it
// shows) into its EXIF. Stops the run (RunStopped) when the frames of a video cannot all be written.
void sample_video(const SampleVideoArgs& args);

// Cuts and times the frames of one video into the folder import_path.
void extract_frames(const std::string& video_file, const std::string& import_path,
                    const Number& video_sample_interval, std::optional<std::int64_t> video_start_time,
                    double video_duration_ratio, bool verbose);

// When the video started recording (UTC): its creation time, taken as the end of the recording, minus its
// duration; absent when either is unknown.
std::optional<DateTime> get_video_start_time(const std::string& video_file);

// Writes the capture time of every frame below video_sampling_path into its EXIF DateTimeOriginal, from its
// number; timed_frames (absolute paths) were timed from their presentation time already and are left alone.
void insert_video_frame_timestamp(const std::string& video_filename, const std::string& video_sampling_path,
                                  const DateTime& start_time, double sample_interval, double duration_ratio,
                                  bool verbose, const std::vector<std::string>& timed_frames = {});

// The capture time of frame n, named "<video name>_<n>.jpg": start + (n - 1) * interval * adjustment
// seconds. Absent for a name that carries no frame number.
std::optional<DateTime> timestamp_from_filename(const std::string& video_filename, const std::string& filename,
                                                const DateTime& start_time, double interval, double adjustment);
std::vector<std::optional<DateTime>> timestamps_from_filename(const std::string& video_filename,
                                                              const std::vector<std::string>& filenames,
                                                              const DateTime& start_time, double interval,
                                                              double adjustment);

// 1 when frames sampled from the video path were uploaded already (into any recorded sampling root or
// into import_path, the per-video folder), else 0.
int video_upload(const std::string& video_file, const std::string& import_path, bool verbose);

// Records the sampling root in the video path's record, once.
void create_and_log_video_process(const std::string& video_file, const std::string& import_path);
// The sampling roots recorded for the video path; empty when there is no readable record.
std::vector<std::string> video_import_paths(const std::string& video_file);

}  // namespace vorlane
