#include "steps/process_video.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

#include <sys/statvfs.h>

#include "base/console.hpp"
#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/path_parts.hpp"
#include "base/progress_bar.hpp"
#include "exif/exif_write.hpp"
#include "log_store/processing.hpp"
#include "video/ffprobe.hpp"
#include "video/media_tools.hpp"

namespace vorlane {
namespace fs = std::filesystem;

namespace {

inline constexpr const char* SUPPORT_CONTACT = "support@vorlane.com";
constexpr std::int64_t MICROSECONDS_PER_MILLISECOND = 1000;
// Milliseconds since 1970 of the first and the last moment of the calendar's years 1 to 9999.
constexpr std::int64_t FIRST_MILLISECOND = -62135596800000;
constexpr std::int64_t LAST_MILLISECOND = 253402300799999;

std::string video_name(const std::string& video_file) { return stem_of(name_of(video_file)); }

// ffmpeg reads "%" in an output name as the start of a number pattern: the user's own "%" is doubled.
std::string escape_percent(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// "<video name>_<n>.jpg", n with at least ZERO_PADDING digits.
std::string frame_file_name(const std::string& name, size_t n) {
    std::string number = std::to_string(n);
    const auto digits = static_cast<size_t>(ZERO_PADDING);
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    return name + "_" + number + ".jpg";
}

std::string record_path(const std::string& video_file) {
    return join_path(log_rootpath(absolute_path(video_file)), VIDEO_PROCESS_RECORD);
}

std::optional<DateTime> end_time_of(const FFProbe& probe) {
    if (probe.video.empty()) return std::nullopt;
    const std::optional<std::string> creation = probe.video.front().get("creation_time");
    if (!creation) return std::nullopt;
    if (auto time = DateTime::try_strptime(*creation, TIME_FORMAT)) return time;
    return DateTime::try_strptime(*creation, TIME_FORMAT_2);
}

std::optional<double> duration_of(const FFProbe& probe) {
    if (probe.video.empty()) {
        Message() << "No video found in " << probe.video_file;
        return std::nullopt;
    }
    const std::optional<std::string> text = probe.video.front().get("duration");
    if (!text) {
        Message() << "No duration found for the video stream of " << probe.video_file;
        return std::nullopt;
    }
    const std::optional<double> seconds = parse_real(*text);
    if (!seconds || !std::isfinite(*seconds)) {
        Message() << "could not parse " << *text << " as duration from video " << probe.video_file
                  << " due to not a number";
        return std::nullopt;
    }
    return *seconds;
}

// The start time the user gave, in milliseconds since 1970; throws RunStopped when it leaves the calendar.
DateTime start_time_from_option(std::int64_t milliseconds) {
    if (milliseconds < FIRST_MILLISECOND || milliseconds > LAST_MILLISECOND) {
        stop_after("Error, video start time " + std::to_string(milliseconds) +
                   " is outside the years 1 to 9999, exiting...");
    }
    return DateTime::from_unix_microseconds(milliseconds * MICROSECONDS_PER_MILLISECOND);
}

void check_arguments(const SampleVideoArgs& args) {
    if (args.import_path && !is_folder_following_links(*args.import_path)) {
        stop_after("Error, import directory " + *args.import_path + " does not exist, exiting...");
    }
    if (!args.video_import_path) {
        stop_after(
            "Error, no video path given: name a video file or a folder of videos with --video_import_path, "
            "exiting...");
    }
    const std::string& videos = *args.video_import_path;
    if (videos.empty() || (!is_folder_following_links(videos) && !is_regular_file_following_links(videos))) {
        stop_after("Error, video path " + videos + " does not exist, exiting...");
    }
    const double interval = args.video_sample_interval.value();
    if (!(interval > 0.0) || !std::isfinite(interval)) {
        stop_after("Error, video sample interval " + args.video_sample_interval.text() +
                   " is not a positive number of seconds, exiting...");
    }
    if (args.video_start_time && *args.video_start_time != 0) start_time_from_option(*args.video_start_time);
}

// A frame as ffmpeg cut it into the private folder of its video.
struct CutFrame {
    std::string path;
    std::int64_t microseconds = 0;  // its presentation time after the first frame of the video
};

// ffmpeg names a cut frame by its presentation time in microseconds, with an ending that no image scan takes
// for a photo, so that a folder left by a killed run is never processed.
constexpr const char* CUT_FRAME_ENDING = ".frame";
// Free space below which a write that failed is put down to a full disk.
constexpr unsigned long long NEARLY_FULL_BYTES = 1 << 20;

// ffmpeg writes the frames of one video into a private folder beside its frame folder, from which they are
// moved into place: a link planted among the frames is replaced, never followed. The folder goes with
// whatever it still holds.
class PrivateFolder {
public:
    explicit PrivateFolder(const std::string& beside) : path_(create_temporary_folder_beside(beside)) {}
    ~PrivateFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Removes the private folders that killed runs left in the sampling root.
void remove_left_over_private_folders(const std::string& root, bool verbose) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        const std::optional<long> owner = temporary_file_owner(name);
        if (!owner || process_is_running(*owner) || !entry.is_directory(error) || entry.is_symlink(error))
            continue;
        fs::remove_all(entry.path(), error);
        if (verbose && !error) Message() << "Removed " << entry.path().string() << ", left by an interrupted run.";
    }
}

bool file_system_is_full(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return false;
    const unsigned long long free_bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    return free_bytes < NEARLY_FULL_BYTES || (info.f_files > 0 && info.f_favail == 0);
}

// The frames of the private folder, in time order.
std::vector<CutFrame> cut_frames_in(const std::string& folder) {
    std::vector<CutFrame> frames;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(CUT_FRAME_ENDING)) continue;
        const std::optional<std::int64_t> microseconds = parse_integer(
            std::string_view(name).substr(0, name.size() - std::string_view(CUT_FRAME_ENDING).size()));
        if (microseconds && *microseconds >= 0) frames.push_back({entry.path().string(), *microseconds});
    }
    std::sort(frames.begin(), frames.end(),
              [](const CutFrame& a, const CutFrame& b) { return a.microseconds < b.microseconds; });
    return frames;
}

// Cuts the first frame of every stretch of `interval` seconds of the video (counted from its first frame)
// into the folder. A stretch without a frame gives none, so no frame is cut twice. Answers ffmpeg's exit
// status.
int cut_frames(const std::string& video_file, const std::string& folder, const Number& interval) {
    const std::string stretch = "floor(%s/" + interval.text() + "+0.000001)";
    const auto of = [&](const char* time) {
        std::string text = stretch;
        text.replace(text.find("%s"), 2, time);
        return text;
    };
    // The time of the first frame is 0; each frame keeps its own time, in microseconds, in its file name.
    const std::string filter = "setpts=PTS-STARTPTS,select='if(isnan(prev_selected_t),1,gt(" + of("t") + "," +
                               of("prev_selected_t") + "))'";
    const std::string pattern = join_path(escape_percent(media_path_argument(folder)), "%d") + CUT_FRAME_ENDING;
    return run_media_tool({"ffmpeg",
                           "-i",
                           media_path_argument(video_file),
                           "-loglevel",
                           "quiet",
                           "-vf",
                           filter,
                           "-fps_mode",
                           "passthrough",
                           "-enc_time_base:v",
                           "1/1000000",
                           "-frame_pts",
                           "1",
                           "-qscale",
                           "1",
                           "-nostdin",
                           "-f",
                           "image2",
                           "-c:v",
                           "mjpeg",
                           pattern},
                          ChildOutput::discard, ChildOutput::discard)
        .exit_status;
}

// Stops the run over a video whose frames could not all be written; none of them is left in place.
[[noreturn]] void stop_sampling(const std::string& video_file, const std::string& folder, const std::string& why) {
    if (file_system_is_full(folder))
        stop_after("Error, the disk is full: the frames of " + video_file + " could not be written to " + folder +
                   ", exiting...");
    stop_after("Error, the frames of " + video_file + " could not be written to " + folder + ": " + why +
               ", exiting...");
}

// Writes each cut frame's capture time (the start time plus its presentation time, scaled by the ratio) and
// moves the frames into the frame folder as "<name>_000001.jpg" onwards. Answers the paths they were moved to.
std::vector<std::string> place_frames(const std::vector<CutFrame>& frames, const std::string& video_file,
                                      const std::string& folder, const DateTime& start, double ratio) {
    const std::string name = video_name(video_file);
    {
        ProgressBar bar("Inserting frame capture time", frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            try {
                const double seconds = static_cast<double>(frames[i].microseconds) / 1e6 * ratio;
                ExifEdit frame(frames[i].path);
                frame.add_date_time_original(start.plus_seconds(seconds));
                frame.write();
            } catch (const std::exception& error) {
                stop_sampling(video_file, folder,
                              "the capture time of " + frame_file_name(name, i + 1) + " could not be written (" +
                                  error.what() + ")");
            }
            bar.advance();
        }
    }
    std::vector<std::string> placed;
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string target = join_path(absolute_path(folder), frame_file_name(name, i + 1));
        // A rename replaces whatever has the name, a link included, and never writes through it.
        if (::rename(frames[i].path.c_str(), target.c_str()) != 0) {
            const std::string why = "cannot move a frame to " + target + ": " + std::strerror(errno);
            for (const std::string& frame : placed) ::unlink(frame.c_str());
            stop_sampling(video_file, folder, why);
        }
        placed.push_back(target);
    }
    return placed;
}

// Two videos of one name (in different folders) would be sampled into one frame folder, the frames of
// the later replacing those of the earlier: the run stops before anything is cut.
void refuse_shared_frame_folders(const std::vector<std::string>& videos) {
    std::map<std::string, std::string> first_of_name;
    for (const std::string& video : videos) {
        const auto [first, added] = first_of_name.emplace(video_name(video), video);
        if (added) continue;
        stop_after("Error, the videos " + first->second + " and " + video + " would be sampled into one folder " +
                   first->first + ", rename one of them, exiting...");
    }
}

}  // namespace

void sample_video(const SampleVideoArgs& args) {
    check_arguments(args);
    // Both programs are looked for before anything is written.
    check_media_tool("ffmpeg");
    if (!args.video_start_time || *args.video_start_time == 0) check_media_tool("ffprobe");

    const std::string& video_import_path = *args.video_import_path;
    const std::string root = sampling_root(args.import_path, video_import_path);
    const std::vector<std::string> videos = is_folder_following_links(video_import_path)
                                                ? get_video_file_list(video_import_path, args.skip_subfolders)
                                                : std::vector<std::string>{absolute_path(video_import_path)};
    refuse_shared_frame_folders(videos);
    remove_left_over_private_folders(root, args.verbose);
    ProgressBar bar("Extracting video frames", videos.size());
    for (const std::string& video : videos) {
        const std::string folder = join_path(root, video_name(video));
        fs::create_directories(folder);
        Message() << "Video sampling path set to " << folder;
        if (video_upload(video_import_path, folder, args.verbose) == 1)
            Message() << "Video " << video << " has already been uploaded, contact " << SUPPORT_CONTACT
                      << " for help with reuploading it if neccessary.";
        extract_frames(video, folder, args.video_sample_interval, args.video_start_time,
                       args.video_duration_ratio.value(), args.verbose);
        bar.advance();
    }
    bar.finish();
    create_and_log_video_process(video_import_path, root);
}

void extract_frames(const std::string& video_file, const std::string& import_path,
                    const Number& video_sample_interval, std::optional<std::int64_t> video_start_time,
                    double video_duration_ratio, bool verbose) {
    if (verbose) Message() << "extracting frames from " << video_file;
    const PrivateFolder cut_into(import_path);
    const int status = cut_frames(video_file, cut_into.path(), video_sample_interval);
    // ffmpeg ends with an error when it cannot write a frame, and also when it cannot read the video at all:
    // that gives no frames, and the run goes on.
    if (status != 0 && file_system_is_full(cut_into.path()))
        stop_sampling(video_file, import_path, "ffmpeg ended with status " + std::to_string(status));
    const std::vector<CutFrame> frames = cut_frames_in(cut_into.path());

    std::optional<DateTime> start;
    if (video_start_time && *video_start_time != 0) {
        start = start_time_from_option(*video_start_time);
    } else {
        start = get_video_start_time(video_file);
        if (!start) {
            Message() << "Warning, video start time not provided and could not be extracted from the video file, "
                         "default video start time set to 0 milliseconds since UNIX epoch.";
            start = DateTime();
        }
    }
    const std::vector<std::string> placed =
        place_frames(frames, video_file, import_path, *start, video_duration_ratio);
    insert_video_frame_timestamp(video_name(video_file), import_path, *start, video_sample_interval.value(),
                                 video_duration_ratio, verbose, placed);
}

std::optional<DateTime> get_video_start_time(const std::string& video_file) {
    if (!is_regular_file_following_links(video_file)) {
        Message() << "Error, video file " << video_file << " does not exist";
        return std::nullopt;
    }
    // One probe gives both the end time and the duration.
    const FFProbe probe(video_file);
    const std::optional<DateTime> end = end_time_of(probe);
    const std::optional<double> duration = duration_of(probe);
    if (!end || !duration) return std::nullopt;
    try {
        return end->plus_seconds(-*duration);
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

void insert_video_frame_timestamp(const std::string& video_filename, const std::string& video_sampling_path,
                                  const DateTime& start_time, double sample_interval, double duration_ratio,
                                  bool verbose, const std::vector<std::string>& timed_frames) {
    std::vector<std::string> frames = get_total_file_list(video_sampling_path, false);
    if (frames.empty()) {
        Message() << "No video frames were sampled.";
        return;
    }
    std::erase_if(frames, [&](const std::string& frame) {
        return std::find(timed_frames.begin(), timed_frames.end(), frame) != timed_frames.end();
    });
    if (frames.empty()) return;
    const std::vector<std::optional<DateTime>> times =
        timestamps_from_filename(video_filename, frames, start_time, sample_interval, duration_ratio);

    ProgressBar bar("Inserting frame capture time", frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        bar.advance();
        if (!times[i]) {
            Message() << "Warning, " << frames[i] << " is not named as a frame of " << video_filename
                      << ", its capture time is not set.";
            continue;
        }
        try {
            ExifEdit frame(frames[i]);
            frame.add_date_time_original(*times[i]);
            frame.write();
        } catch (const ExifError& error) {
            Message() << "Could not insert timestamp into video frame "
                      << frames[i].substr(0, frames[i].size() - 4);
            if (verbose) Message() << error.what();
        }
    }
}

std::optional<DateTime> timestamp_from_filename(const std::string& video_filename, const std::string& filename,
                                                const DateTime& start_time, double interval, double adjustment) {
    std::string number = name_of(filename);
    if (number.ends_with(".jpg")) number.resize(number.size() - 4);
    const std::string prefix = video_filename + "_";
    std::string rest;
    for (size_t at = 0; at < number.size();) {
        if (!prefix.empty() && number.compare(at, prefix.size(), prefix) == 0) {
            at += prefix.size();
        } else {
            rest += number[at++];
        }
    }
    // Only digits make a frame number, and frames count from 1.
    if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const std::optional<std::int64_t> n = parse_integer(rest);
    if (!n || *n < 1) return std::nullopt;
    try {
        return start_time.plus_seconds(static_cast<double>(*n - 1) * interval * adjustment);
    } catch (const std::overflow_error&) {
        return std::nullopt;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::vector<std::optional<DateTime>> timestamps_from_filename(const std::string& video_filename,
                                                              const std::vector<std::string>& filenames,
                                                              const DateTime& start_time, double interval,
                                                              double adjustment) {
    std::vector<std::optional<DateTime>> times;
    times.reserve(filenames.size());
    ProgressBar bar("Deriving frame capture time", filenames.size());
    for (const std::string& filename : filenames) {
        times.push_back(timestamp_from_filename(video_filename, filename, start_time, interval, adjustment));
        bar.advance();
    }
    return times;
}

int video_upload(const std::string& video_file, const std::string& import_path, bool verbose) {
    std::vector<std::string> paths = video_import_paths(video_file);
    fs::create_directories(import_path);
    // The record holds sampling roots: a video sampled again into the same root is warned about.
    const std::string root = folder_of(import_path);
    if (std::find(paths.begin(), paths.end(), root) != paths.end())
        Message() << "Warning, " << video_file << " has already been sampled into " << import_path
                  << ", please make sure all the previously sampled frames are deleted, otherwise the alignment "
                     "might be incorrect";
    paths.push_back(import_path);
    for (const std::string& path : paths) {
        if (is_folder_following_links(path) && !get_success_upload_file_list(path, false).empty()) {
            if (verbose) Message() << "no";
            return 1;
        }
    }
    return 0;
}

void create_and_log_video_process(const std::string& video_file, const std::string& import_path) {
    make_log_root(log_rootpath(absolute_path(video_file)));
    std::vector<std::string> paths = video_import_paths(video_file);
    if (std::find(paths.begin(), paths.end(), import_path) != paths.end()) return;
    paths.push_back(import_path);
    const std::string path = record_path(video_file);
    Json record = load_json(path);
    if (!record.is_object()) record = Json::object();
    record["sample_paths"] = paths;
    save_json(record, path);
}

std::vector<std::string> video_import_paths(const std::string& video_file) {
    const Json record = load_json(record_path(video_file));
    std::vector<std::string> paths;
    if (!record.is_object() || !record.contains("sample_paths") || !record["sample_paths"].is_array())
        return paths;
    for (const Json& path : record["sample_paths"])
        if (path.is_string()) paths.push_back(path.get<std::string>());
    return paths;
}

}  // namespace vorlane
