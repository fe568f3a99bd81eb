#include "steps/process_geotag_properties.hpp"

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <tuple>

#include "base/capture_time.hpp"
#include "base/console.hpp"
#include "base/description_record.hpp"
#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/ordered_executor.hpp"
#include "base/progress_bar.hpp"
#include "exif/exif_read.hpp"
#include "geo/gps_parser.hpp"
#include "geo/gpx_from_exif.hpp"
#include "log_store/processing.hpp"
#include "log_store/result_recorder.hpp"
#include "log_store/step_import_path.hpp"
#include "steps/geotag_from_video.hpp"

namespace vorlane {
namespace {

constexpr std::int64_t MICROSECONDS_PER_SECOND = 1000000;

void record_all_failed(const std::vector<std::string>& images, bool verbose) {
    create_and_log_process_in_list(images, GEOTAG_PROCESS, "failed", verbose);
}

void print_time_zone_notice(bool local_time) {
    if (!local_time) {
        Message() << "It is assumed that the image timestamps are in UTC. If not, try using the option "
                     "--local_time.";
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[128] = "";
    if (::localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local);
    Message() << "Your local timezone is " << text << ". If not, the geotags will be wrong.";
}

// Half of a non-negative span of microseconds, rounded half to even.
std::int64_t half_rounded_to_even(std::int64_t span) {
    const std::int64_t half = span / 2;
    return span % 2 != 0 && half % 2 != 0 ? half + 1 : half;
}

// Microseconds spanning the calendar's years 1 to 9999, and a little more.
constexpr std::int64_t CALENDAR_MICROSECONDS = 320000000000000000;

// i shots of `step` microseconds; throws std::overflow_error for a span longer than the calendar.
std::int64_t shots_span(size_t i, std::int64_t step) {
    if (i != 0 && step > CALENDAR_MICROSECONDS / static_cast<std::int64_t>(i))
        throw std::overflow_error("the interval leaves the calendar");
    return static_cast<std::int64_t>(i) * step;
}

using CaptureTimes = std::vector<std::optional<DateTime>>;

// The trace procedure; `known_capture_times`, when given, are the images' EXIF capture times already
// read by the caller, used in place of reading every image again.
void geotag_against_trace(const std::vector<std::string>& images, const std::string& geotag_source,
                          const GeotagOptions& options, const CaptureTimes* known_capture_times) {
    const bool verbose = options.verbose;
    print_time_zone_notice(options.local_time);
    std::vector<GeotagPoint> trace;
    if (geotag_source == "gpx")
        trace = get_lat_lon_time_from_gpx(options.geotag_source_path, options.local_time);
    else if (geotag_source == "nmea")
        trace = get_lat_lon_time_from_nmea(options.geotag_source_path, options.local_time);
    else
        throw std::invalid_argument("Invalid geotag source " + geotag_source);

    const std::optional<CaptureTimes> capture_times =
        known_capture_times != nullptr ? std::optional<CaptureTimes>(*known_capture_times)
                                       : estimate_sub_second_time(images, options.sub_second_interval);
    if (!capture_times || capture_times->empty()) {
        print_error(
            "Error, capture times could not be estimated to sub second precision, images can not be "
            "geotagged.");
        record_all_failed(images, verbose);
        return;
    }
    if (trace.empty()) {
        print_error("Error, gps trace file " + options.geotag_source_path +
                    " was not read, images can not be geotagged.");
        record_all_failed(images, verbose);
        return;
    }

    double offset_time = options.offset_time;
    if (options.use_gps_start_time) {
        std::optional<DateTime> earliest;
        for (const auto& time : *capture_times)
            if (time && (!earliest || *time < *earliest)) earliest = time;
        if (earliest)
            offset_time +=
                static_cast<double>(earliest->microseconds_since(trace.front().time)) / MICROSECONDS_PER_SECOND;
    }

    ProgressBar bar("Inserting gps data into image EXIF", images.size());
    ResultRecorder recorder(GEOTAG_PROCESS, verbose);
    std::vector<Json> records(images.size());
    run_in_order(
        images.size(),
        [&](std::size_t i) {
            const std::optional<DateTime>& capture_time = (*capture_times)[i];
            if (!capture_time) {
                print_error("Error, capture time could not be extracted for image " + images[i]);
                return;
            }
            records[i] = get_geotag_properties_from_gps_trace(images[i], *capture_time, trace,
                                                              options.offset_angle, offset_time, verbose);
        },
        [&](std::size_t i) {
            // An image with a capture time that the trace could not place lies outside the trace.
            if (records[i].empty() && (*capture_times)[i])
                recorder.add_failure(images[i], FAILURE_REASON_OUTSIDE_TRACE);
            else
                recorder.add(images[i], "success", std::move(records[i]));
            bar.advance();
        });
    recorder.finish();
}

}  // namespace

void process_geotag_properties(const ProcessGeotagPropertiesArgs& args) {
    const std::string import_path = step_import_path(args.import_path, args.video_import_path,
                                                     {MissingPathReport::Print, MissingPathReport::Raise});

    const std::vector<std::string> images =
        get_process_file_list(import_path, GEOTAG_PROCESS, args.rerun, args.verbose, args.skip_subfolders);
    if (images.empty()) {
        print_no_images_to_run("geotag process");
    }

    if (args.geotag_source != "exif") {
        if (!args.geotag_source_path) {
            print_error(
                "Error, if geotagging from external log, rather than image EXIF, you need to provide full "
                "path to the log file.");
            record_all_failed(images, args.verbose);
            throw RunStopped();
        }
        if (!is_regular_file_following_links(*args.geotag_source_path) &&
            !is_folder_following_links(*args.geotag_source_path)) {
            print_error("Error, " + *args.geotag_source_path +
                        " file source of gps/time properties does not exist. If geotagging from external log, "
                        "rather than image EXIF, you need to provide full path to the log file.");
            record_all_failed(images, args.verbose);
            throw RunStopped();
        }
    }

    const GeotagOptions options{.geotag_source_path = args.geotag_source_path.value_or(""),
                                .offset_time = args.offset_time,
                                .offset_angle = args.offset_angle,
                                .local_time = args.local_time,
                                .sub_second_interval = args.sub_second_interval,
                                .use_gps_start_time = args.use_gps_start_time,
                                .verbose = args.verbose};
    if (args.geotag_source == "exif") {
        geotag_from_exif(images, import_path, args.offset_time, args.offset_angle, args.verbose);
    } else if (args.geotag_source == "gpx" || args.geotag_source == "nmea") {
        geotag_from_gps_trace(images, args.geotag_source, options);
    } else if (args.geotag_source == "gopro_videos") {
        geotag_from_gopro_video(images, import_path, options);
    } else if (args.geotag_source == "blackvue_videos") {
        geotag_from_blackvue_video(images, import_path, options);
    } else {
        throw std::invalid_argument("Invalid geotag source " + args.geotag_source);
    }
    Message() << "Sub process ended";
}

void geotag_from_exif(const std::vector<std::string>& process_file_list, const std::string& import_path,
                      double offset_time, double offset_angle, bool verbose) {
    if (offset_time == 0.0) {
        ProgressBar bar("Extracting gps data from image EXIF", process_file_list.size());
        ResultRecorder recorder(GEOTAG_PROCESS, verbose);
        std::vector<Json> records(process_file_list.size());
        run_in_order(
            process_file_list.size(),
            [&](std::size_t i) {
                records[i] = get_geotag_properties_from_exif(process_file_list[i], offset_angle, verbose);
            },
            [&](std::size_t i) {
                recorder.add(process_file_list[i], "success", std::move(records[i]));
                bar.advance();
            });
        recorder.finish();
        return;
    }

    // The images' own positions become a trace, and the images are placed on it at their shifted times.
    CaptureTimes capture_times;
    std::string gpx_path;
    try {
        gpx_path = gpx_from_exif(process_file_list, import_path, verbose, &capture_times);
    } catch (const std::runtime_error& error) {
        print_error(std::string("Error, failed extracting data from exif due to ") + error.what() +
                    ", exiting...");
        throw RunStopped();
    }
    if (gpx_path.empty() || !is_regular_file_following_links(gpx_path)) {
        print_error("Error, failed extracting data from exif due to , exiting...");
        throw RunStopped();
    }
    const GeotagOptions options{.geotag_source_path = gpx_path,
                                .offset_time = offset_time,
                                .offset_angle = offset_angle,
                                .verbose = verbose};
    geotag_against_trace(process_file_list, "gpx", options, &capture_times);
}

Json get_geotag_properties_from_exif(const std::string& image, double offset_angle, bool verbose) {
    std::optional<ExifRead> exif;
    try {
        exif.emplace(image);
    } catch (const ExifError&) {
    }
    return get_geotag_properties_from_exif(image, exif ? &*exif : nullptr, offset_angle, verbose);
}

Json get_geotag_properties_from_exif(const std::string& image, const ExifRead* exif, double offset_angle,
                                     bool verbose) {
    if (exif == nullptr) {
        print_error("Error, EXIF could not be read for image " + image +
                    ", geotagging process failed for this image since gps/time properties not read.");
        return Json::object();
    }

    if (verbose) {
        for (const std::string& entry : exif->skipped_entries())
            Message() << "Warning, an EXIF entry of image " << image << " is left out: " << entry;
    }
    // A tag that cannot be read counts as a missing tag.
    std::optional<double> lat, lon;
    try {
        std::tie(lon, lat) = exif->extract_lon_lat();
        if (const auto problem = exif->position_problem())
            Message() << "Warning, image " << image << " has no position: " << *problem;
    } catch (const ExifError&) {
    }
    if (!lat || !lon) {
        print_error(
            "Error, " + image +
            " image latitude or longitude tag not in EXIF. Geotagging process failed for this image, since "
            "this is required information.");
        return Json::object();
    }
    std::optional<DateTime> capture_time;
    try {
        capture_time = exif->extract_capture_time();
    } catch (const ExifError&) {
    }
    if (!capture_time) {
        print_error("Error, " + image +
                    " image capture time tag not in EXIF. Geotagging process failed for this image, since this is "
                    "required information.");
        return Json::object();
    }
    Json record = Json::object();
    record[VOR_LATITUDE] = *lat;
    record[VOR_LONGITUDE] = *lon;
    record[VOR_CAPTURE_TIME] = capture_time_text(*capture_time);

    try {
        const Number altitude = exif->extract_altitude();
        record[VOR_ALTITUDE] =
            altitude.is_whole() ? Json(static_cast<std::int64_t>(altitude.value())) : Json(altitude.value());
    } catch (const ExifError&) {
        if (verbose) Message() << "Warning, image altitude tag not in EXIF.";
    }

    try {
        const double heading = normalize_bearing(exif->extract_direction().value_or(0.0) + offset_angle);
        record[VOR_COMPASS_HEADING] = heading_record(heading);
    } catch (const ExifError&) {
        if (verbose) Message() << "Warning, image direction tag not in EXIF.";
    }
    return record;
}

void geotag_from_gps_trace(const std::vector<std::string>& process_file_list, const std::string& geotag_source,
                           const GeotagOptions& options) {
    geotag_against_trace(process_file_list, geotag_source, options, nullptr);
}

Json get_geotag_properties_from_gps_trace(const std::string& image, const DateTime& capture_time,
                                          const std::vector<GeotagPoint>& gps_trace, double offset_angle,
                                          double offset_time, bool verbose) {
    DateTime t;
    InterpolatedPosition position{};
    try {
        t = capture_time.plus_seconds(-offset_time);
        position = interpolate_lat_lon(gps_trace, t, 1.0);
    } catch (const std::runtime_error& error) {  // InterpolationError, or a time beyond the calendar
        Message() << "Warning, " << error.what() << ", interpolation of latitude and longitude failed for image "
                  << image;
        return Json::object();
    }
    const double corrected = normalize_bearing(position.bearing + offset_angle);

    Json record = Json::object();
    record[VOR_LATITUDE] = position.lat;
    record[VOR_LONGITUDE] = position.lon;
    record[VOR_CAPTURE_TIME] = capture_time_text(t);
    if (position.ele && *position.ele != 0.0)
        record[VOR_ALTITUDE] = *position.ele;
    else if (verbose)
        Message() << "Warning, image altitude tag not set.";
    if (corrected != 0.0)
        record[VOR_COMPASS_HEADING] = heading_record(corrected);
    else if (verbose)
        Message() << "Warning, image direction tag not set.";
    return record;
}

std::optional<std::vector<std::optional<DateTime>>> estimate_sub_second_time(const std::vector<std::string>& files,
                                                                             double interval) {
    CaptureTimes result;
    result.reserve(files.size());
    if (interval <= 0.0) {
        ProgressBar bar("Reading image capture time", files.size());
        for (const std::string& file : files) {
            result.push_back(exif_time(file));
            bar.advance();
        }
        return result;
    }
    if (files.empty()) return result;

    // Each EXIF time stands for the whole second in which the shot fell; the first shot's time must lie in
    // the window [lower, upper] that every image allows, and the middle of that window is taken.
    const auto incompatible = [] {
        Message() << "Interval not compatible with EXIF times";
        return std::nullopt;
    };
    try {
        const double micros = interval * MICROSECONDS_PER_SECOND;
        const std::int64_t step = micros <= static_cast<double>(CALENDAR_MICROSECONDS)
                                      ? seconds_to_microseconds(interval)
                                      : CALENDAR_MICROSECONDS + 1;  // infinite or not a number too
        DateTime lower;
        DateTime upper;
        ProgressBar bar("Estimating subsecond time", files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            const std::optional<DateTime> time = exif_time(files[i]);
            if (!time) return std::nullopt;
            const DateTime earliest_start = time->plus_microseconds(-shots_span(i, step));
            const DateTime latest_start = earliest_start.plus_microseconds(MICROSECONDS_PER_SECOND);
            lower = i == 0 ? earliest_start : std::max(lower, earliest_start);
            upper = i == 0 ? latest_start : std::min(upper, latest_start);
            bar.advance();
        }
        if (lower > upper) return incompatible();
        const DateTime start = lower.plus_microseconds(half_rounded_to_even(upper.microseconds_since(lower)));
        for (size_t i = 0; i < files.size(); ++i) result.push_back(start.plus_microseconds(shots_span(i, step)));
    } catch (const std::overflow_error&) {
        return incompatible();  // an interval so long that the times leave the calendar
    }
    return result;
}

std::optional<DateTime> exif_time(const std::string& filename) {
    try {
        return ExifRead(filename).extract_capture_time();
    } catch (const ExifError&) {
        return std::nullopt;
    }
}

}  // namespace vorlane
