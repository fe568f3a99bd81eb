/*
 * Groups geotagged images into sequences and records a sequence identifier, heading and capture
 * time for each image kept. Loading comes first: folder by folder, geotag records become parallel
 * lists of points, which are split into sequences by time and distance. Each sequence is then
 * processed on its own: headings are computed if asked for, times are interpolated, duplicates are
 * set aside and the rest is cut into pieces of limited length. Images without usable geotag data
 * are recorded as failed while loading and take no further part. One recorder serves all sequences
 * and is finished once at the end.
 */
#include "steps/process_sequence_properties.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <numeric>

#include "base/capture_time.hpp"
#include "base/console.hpp"
#include "base/coordinates.hpp"
#include "base/description_record.hpp"
#include "base/file_io.hpp"
#include "base/progress_bar.hpp"
#include "base/utils.hpp"
#include "geo/geo.hpp"
#include "log_store/processing.hpp"
#include "log_store/result_recorder.hpp"
#include "log_store/step_import_path.hpp"
#include "steps/sequence_rules.hpp"

namespace vorlane {
namespace {

// One image's values, held together until they have all been checked, so that load_geotag_points
// adds either a full point to its lists or nothing.
struct LoadedPoint {
    DateTime capture_time;
    double lat;
    double lon;
    double direction;
};

// The point of a geotag record, or nothing when a member is missing or of the wrong kind.
std::optional<LoadedPoint> point_from_record(const Json& record) {
    if (!record.is_object()) return std::nullopt;
    const auto time = record.find(VOR_CAPTURE_TIME);
    const auto lat = record.find(VOR_LATITUDE);
    const auto lon = record.find(VOR_LONGITUDE);
    // The kinds are checked as well as the presence, so the get calls below cannot meet a value of
    // another type.
    if (time == record.end() || !time->is_string() || lat == record.end() || !lat->is_number() ||
        lon == record.end() || !lon->is_number())
        return std::nullopt;
    const auto capture_time = DateTime::try_strptime(time->get<std::string>(), CAPTURE_TIME_FORMAT);
    if (!capture_time) return std::nullopt;
    // A record without a heading is accepted and points to 0, as the geotag step may leave the
    // heading out. A heading that is present but malformed rejects the whole point.
    double direction = 0.0;
    if (const auto heading = record.find(VOR_COMPASS_HEADING); heading != record.end()) {
        if (!heading->is_object()) return std::nullopt;
        const auto true_heading = heading->find(TRUE_HEADING);
        if (true_heading == heading->end() || !true_heading->is_number()) return std::nullopt;
        direction = true_heading->get<double>();
    }
    return LoadedPoint{*capture_time, lat->get<double>(), lon->get<double>(), direction};
}

// Compares neighbours, so n images give n - 1 distances and times; a lone image gives none and no
// warning. The warning changes nothing in the sequence.
void warn_if_too_fast(const Sequence& sequence) {
    std::vector<double> distances;
    std::vector<double> time_deltas;
    for (size_t i = 1; i < sequence.file_list.size(); ++i) {
        const auto& [lat0, lon0] = sequence.latlons[i - 1];
        const auto& [lat1, lon1] = sequence.latlons[i];
        distances.push_back(gps_distance(lat0, lon0, lat1, lon1));
        time_deltas.push_back(sequence.capture_times[i].seconds_since(sequence.capture_times[i - 1]));
    }
    const std::vector<double> speeds = gps_speed(distances, time_deltas);
    // A single fast pair is enough, and the limit itself still passes: 100 m in 2 s is 50 m/s and
    // warns, 90 m in 2 s is 45 and does not.
    if (std::any_of(speeds.begin(), speeds.end(), [](double speed) { return speed > MAX_CAPTURE_SPEED; })) {
        Message() << "Warning: The distance in sequence including images\n"
                  << sequence.file_list.front() << "\nto\n"
                  << sequence.file_list.back()
                  << "\nis too large for the time difference (very high apparent capture speed). Are you sure "
                     "timestamps and locations are correct?";
    }
}

// Bearing from each image to the next; the last repeats the one before it, a lone image keeps its own.
std::vector<double> computed_bearings(const Sequence& sequence) {
    // Needs at least one image, since the last bearing is copied from the one before it. Three
    // images give the bearings 1 to 2, 2 to 3, and 2 to 3 again.
    const size_t n = sequence.file_list.size();
    if (n == 1) return {sequence.directions.front()};
    std::vector<double> bearings;
    bearings.reserve(n);
    for (size_t i = 0; i + 1 < n; ++i) {
        const auto& [lat0, lon0] = sequence.latlons[i];
        const auto& [lat1, lon1] = sequence.latlons[i + 1];
        bearings.push_back(compute_bearing(lat0, lon0, lat1, lon1));
    }
    bearings.push_back(bearings.back());
    return bearings;
}

// Takes the sequence by value so that it can overwrite directions and move names out. The order
// matters: new directions must be in place before duplicates are sought, because the angle is part
// of that test.
void process_sequence(Sequence sequence, const ProcessSequencePropertiesArgs& args, ResultRecorder& recorder) {
    if (args.interpolate_directions) {
        const std::vector<double> bearings = computed_bearings(sequence);
        // The offset is added here for computed bearings alone; directions loaded from the geotag
        // records are used as they stand.
        for (size_t i = 0; i < bearings.size(); ++i)
            sequence.directions[i] = normalize_bearing(bearings[i] + args.offset_angle.value());
    }
    warn_if_too_fast(sequence);
    // Done over the whole sequence, before duplicates are taken out, so dropping an image does not
    // change the times of those that stay.
    const std::vector<DateTime> capture_times = interpolate_timestamp(sequence.capture_times);

    // With keep_duplicates this stays all false, and the loop below keeps the whole sequence.
    std::vector<bool> duplicate(sequence.file_list.size(), false);
    if (!args.keep_duplicates) {
        duplicate = find_duplicates(sequence.latlons, sequence.directions, args.duplicate_distance.value(),
                                    args.duplicate_angle.value());
    }
    std::vector<std::string> kept_files;
    std::vector<double> kept_directions;
    std::vector<DateTime> kept_times;
    for (size_t i = 0; i < sequence.file_list.size(); ++i) {
        if (duplicate[i]) {
            // A duplicate counts as done for this step, but gets no property file and no event.
            record_duplicate(sequence.file_list[i], SEQUENCE_PROCESS);
            continue;
        }
        // The three lists grow together, so one index means the same image in each. The name can
        // be moved because it is not read again.
        kept_files.push_back(std::move(sequence.file_list[i]));
        kept_directions.push_back(sequence.directions[i]);
        kept_times.push_back(capture_times[i]);
    }

    // Each piece gets a fresh identifier: 1100 kept images become pieces of 500, 500 and 100. The
    // min keeps the last piece inside the lists, and with nothing kept the loop does not run.
    for (size_t begin = 0; begin < kept_files.size(); begin += MAX_SEQUENCE_LENGTH) {
        const size_t end = std::min(begin + MAX_SEQUENCE_LENGTH, kept_files.size());
        finalize_sequence_processing(
            new_uuid4(), std::vector<std::string>(kept_files.begin() + begin, kept_files.begin() + end),
            std::vector<double>(kept_directions.begin() + begin, kept_directions.begin() + end),
            std::vector<DateTime>(kept_times.begin() + begin, kept_times.begin() + end), recorder);
    }
}

// Appends to the shared list but splits just this call's images, so images of different folders
// never join in one sequence.
void add_sequences_of(const std::vector<std::string>& images, const std::string& folder,
                      const ProcessSequencePropertiesArgs& args, std::vector<Sequence>& sequences) {
    if (images.empty()) {
        if (args.verbose) print_no_images_to_run("sequence process in root " + folder);
        return;
    }
    const GeotagPointList points = load_geotag_points(images, args.verbose);
    // All images may have been recorded as failed while loading, which leaves nothing to split.
    if (points.file_list.empty()) return;
    std::vector<Sequence> split =
        split_sequences(points.capture_times, points.lats, points.lons, points.file_list, points.directions,
                        args.cutoff_time, args.cutoff_distance, args.verbose);
    std::move(split.begin(), split.end(), std::back_inserter(sequences));
}

}  // namespace

// A missing log root is mentioned in verbose mode alone, whereas a missing geotag success is
// reported regardless. The caller gets no value in both cases.
std::optional<Json> get_geotag_data(const std::string& log_root, const std::string& image, bool verbose) {
    if (!log_root_exists(log_root)) {
        if (verbose) Message() << "Warning, no logs for image " << image;
        return std::nullopt;
    }
    if (!has_status(log_root, GEOTAG_PROCESS, ProcessStatus::success)) {
        Message() << "Warning, geotag process failed for image " << image
                  << ", therefore it will not be included in the sequence processing.";
        return std::nullopt;
    }
    return load_json(property_file(log_root, GEOTAG_PROCESS));
}

// An image is added to all five lists or to none, which keeps them the same length and in step.
GeotagPointList load_geotag_points(const std::vector<std::string>& process_file_list, bool verbose) {
    GeotagPointList points;
    ProgressBar bar("Loading geotag points", process_file_list.size());
    for (const std::string& image : process_file_list) {
        bar.advance();
        const std::optional<Json> record = get_geotag_data(log_rootpath(image), image, verbose);
        // An empty record means that the geotag step found no usable position or time, so it is
        // treated like a missing one.
        if (!record || record->empty()) {
            create_and_log_process(image, SEQUENCE_PROCESS, ProcessStatus::failed, Json::object(), verbose);
            continue;
        }
        const std::optional<LoadedPoint> point = point_from_record(*record);
        if (!point) {
            Message() << "Warning, geotag data of image " << image
                      << " cannot be read, therefore it will not be included in the sequence processing.";
            create_and_log_process(image, SEQUENCE_PROCESS, ProcessStatus::failed, Json::object(), verbose);
            continue;
        }
        points.file_list.push_back(image);
        points.capture_times.push_back(point->capture_time);
        points.lats.push_back(point->lat);
        points.lons.push_back(point->lon);
        points.directions.push_back(point->direction);
        // A flag left by an earlier run must not outlive this one: process_sequence sets it again
        // if the image still counts as a duplicate.
        clear_duplicate(image);
    }
    return points;
}

// The directions and times must be at least as long as the file list, since its index is used for
// all three.
void finalize_sequence_processing(const std::string& sequence, const std::vector<std::string>& final_file_list,
                                  const std::vector<double>& final_directions,
                                  const std::vector<DateTime>& final_capture_times, ResultRecorder& recorder) {
    ProgressBar bar("Finalizing sequence process", final_file_list.size());
    for (size_t i = 0; i < final_file_list.size(); ++i) {
        Json record = Json::object();
        record[VOR_SEQUENCE_UUID] = sequence;
        record[VOR_COMPASS_HEADING] = heading_record(final_directions[i]);
        record[VOR_CAPTURE_TIME] = capture_time_text(final_capture_times[i]);
        recorder.add(final_file_list[i], ProcessStatus::success, std::move(record));
        bar.advance();
    }
}

void process_sequence_properties(const ProcessSequencePropertiesArgs& args) {
    const std::string import_path = step_import_path(args.import_path, args.video_import_path);

    std::vector<Sequence> sequences;
    // Without subfolders the import folder is one unit. Otherwise each scanned folder that holds
    // files is handled separately, which keeps sequences within a folder.
    if (args.skip_subfolders) {
        const std::string folder = absolute_path(import_path);
        add_sequences_of(get_process_file_list(folder, SEQUENCE_PROCESS, args.rerun, args.verbose, true, folder),
                         folder, args, sequences);
    } else {
        for (const FolderScan& folder : scan_folders(import_path)) {
            if (!folder.holds_files) continue;
            add_sequences_of(get_process_file_list(folder, SEQUENCE_PROCESS, args.rerun), folder.path, args,
                             sequences);
        }
    }

    if (!args.keep_duplicates && args.verbose) {
        Message() << "Flagging images as duplicates if consecutive distance difference less than "
                  << args.duplicate_distance.text() << " and angle difference less than "
                  << args.duplicate_angle.text();
    }
    // Created after loading has finished; failures found during loading were logged directly and
    // do not pass through it.
    ResultRecorder recorder(SEQUENCE_PROCESS, args.verbose);
    // Each sequence is moved into the call, so its contents are released once it is done. The
    // finish call must wait for the last sequence, as they all add to this recorder.
    for (Sequence& sequence : sequences) process_sequence(std::move(sequence), args, recorder);
    recorder.finish();
    Message() << "Sub process ended";
}

}  // namespace vorlane
