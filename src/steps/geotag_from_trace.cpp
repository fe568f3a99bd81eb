/*
 * Places images on a GPS track by time. Capture times come from the caller or from EXIF,
 * optionally spread to sub-second precision; each one, less an offset, is looked up in the trace,
 * and the interpolated position becomes that image's geotag record. Vectors indexed like the image
 * list tie these stages together, so an image without a time keeps its slot instead of being
 * dropped. An empty trace, or no usable set of capture times, marks the whole list failed before
 * any lookup starts.
 */
#include "steps/geotag_from_trace.hpp"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "base/capture_time.hpp"
#include "base/console.hpp"
#include "base/coordinates.hpp"
#include "base/datetime.hpp"
#include "base/description_record.hpp"
#include "base/error.hpp"
#include "base/ordered_executor.hpp"
#include "base/progress_bar.hpp"
#include "exif/exif_read.hpp"
#include "log_store/processing.hpp"
#include "log_store/result_recorder.hpp"
#include "steps/geotag_advice.hpp"
#include "traces/gpx.hpp"
#include "traces/nmea.hpp"

namespace vorlane {
namespace {

// `offer_local_time`: the source reads --local_time, so a command line with it is shown too.
void print_time_zone_notice(bool local_time, bool offer_local_time) {
    if (!local_time) {
        Message() << "It is assumed that the image timestamps are in UTC. If not, try using the option "
                     "--local_time.";
        const std::string line = offer_local_time ? local_time_command_line() : "";
        if (!line.empty()) Message() << "If the camera clock was set to local time, run: " << line;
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
    // An exact half goes to the even neighbour: a span of 5 gives 2 and stays there, a span of 7
    // gives 3 and is raised to 4. The division truncates, which is rounding down only because the
    // span is not negative.
    const std::int64_t half = span / 2;
    return span % 2 != 0 && half % 2 != 0 ? half + 1 : half;
}

// Microseconds spanning the calendar's years 1 to 9999, and a little more.
constexpr std::int64_t CALENDAR_MICROSECONDS = 320000000000000000;

// i shots of `step` microseconds; throws std::overflow_error for a span longer than the calendar.
std::int64_t shots_span(size_t i, std::int64_t step) {
    // Dividing the limit keeps the test itself from overflowing, and an i of 0 is let through
    // first because it would divide by zero. The first shot thus has span 0 whatever the step.
    if (i != 0 && step > CALENDAR_MICROSECONDS / static_cast<std::int64_t>(i))
        throw std::overflow_error("the interval leaves the calendar");
    return static_cast<std::int64_t>(i) * step;
}

using CaptureTimes = std::vector<std::optional<DateTime>>;

}  // namespace

void geotag_from_gps_trace(const std::vector<std::string>& images, const std::string& geotag_source,
                           const std::string& trace_path, const GeotagOptions& options,
                           const CaptureTimes* known_capture_times) {
    const bool verbose = options.verbose;
    // The images' own positions make a trace in the camera's time, which --local_time does not change.
    print_time_zone_notice(options.local_time, known_capture_times == nullptr);
    std::vector<GeotagPoint> trace;
    if (geotag_source == "gpx")
        trace = get_lat_lon_time_from_gpx(trace_path, options.local_time);
    else if (geotag_source == "nmea")
        trace = get_lat_lon_time_from_nmea(trace_path, options.local_time);
    else
        throw std::invalid_argument("Invalid geotag source " + geotag_source);

    // Times handed in by the caller are copied as they are; sub_second_interval is applied only on
    // the path that reads the images here.
    const std::optional<CaptureTimes> capture_times =
        known_capture_times != nullptr ? std::optional<CaptureTimes>(*known_capture_times)
                                       : estimate_sub_second_time(images, options.sub_second_interval);
    if (!capture_times || capture_times->empty()) {
        print_error(
            "Error, capture times could not be estimated to sub second precision, images can not be "
            "geotagged.");
        create_and_log_process_in_list(images, GEOTAG_PROCESS, ProcessStatus::failed, verbose);
        return;
    }
    if (trace.empty()) {
        print_error("Error, gps trace file " + trace_path + " was not read, images can not be geotagged.");
        create_and_log_process_in_list(images, GEOTAG_PROCESS, ProcessStatus::failed, verbose);
        return;
    }

    double offset_time = options.offset_time;
    // The extra shift is the earliest capture time minus the first trace time, added to the given
    // offset. With an earliest image at 10:00:30, a trace starting at 10:00:00 and an offset of 0,
    // it becomes 30 seconds and that image is looked up at 10:00:00; an offset of -2 makes it 28
    // and the lookup 10:00:02. An empty trace was turned away above, so front() is valid.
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
    // Sized in advance so that the first function below writes only its own slot and the vector
    // does not grow while the work runs; the second function then hands a found record on to the
    // recorder.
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
                recorder.add(images[i], ProcessStatus::success, std::move(records[i]));
            bar.advance();
        });
    recorder.finish();
    if (const auto coverage = trace_coverage_line(trace, *capture_times, offset_time, trace_path))
        Message() << *coverage;
}

// A failed lookup is not thrown on but answered with an empty object, which the calling loop tells
// apart from a missing capture time by checking the time itself.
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
    // The shifted time is stored, not the camera's own: a capture time of 12:00:05 with an offset
    // of 5 is recorded as 12:00:00.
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

// Without a positive interval the EXIF times are passed through one for one, absent ones included.
// Otherwise all images together bound the first shot's time and each time is rebuilt from it, so
// the list must be in shooting order at an even pace.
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
        // The range is tested on the floating-point value, since one beyond the integer range
        // could not be converted. The substitute step makes shots_span throw from the second image
        // on; a single image still works, its span being 0.
        const std::int64_t step = micros <= static_cast<double>(CALENDAR_MICROSECONDS)
                                      ? seconds_to_microseconds(interval)
                                      : CALENDAR_MICROSECONDS + 1;  // infinite or not a number too
        DateTime lower;
        DateTime upper;
        ProgressBar bar("Estimating subsecond time", files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            const std::optional<DateTime> time = exif_time(files[i]);
            if (!time) return std::nullopt;
            // Example with an interval of 0.4 s and EXIF seconds 0, 0 and 1: the windows are [0,
            // 1], [-0.4, 0.6] and [0.2, 1.2], which meet in [0.2, 0.6]. The middle, 0.4, gives the
            // times 0.4, 0.8 and 1.2, whose whole seconds are again 0, 0 and 1.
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

// Only ExifError becomes an absent time; any other exception passes to the caller.
std::optional<DateTime> exif_time(const std::string& filename) {
    try {
        return ExifRead(filename).extract_capture_time();
    } catch (const ExifError&) {
        return std::nullopt;
    }
}

}  // namespace vorlane
