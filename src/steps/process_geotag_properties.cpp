/*
 * Gives each image waiting for the geotag step a JSON record of position, capture time and, where
 * available, altitude and heading. process_geotag_properties lists the images, checks an external
 * source and hands over to one reader chosen by source name. For EXIF without a time offset the
 * records come straight from the images; with an offset, the EXIF positions are first written out
 * as a GPX trace and the images are then placed on it as on an outside trace. The sequence step
 * loads these records again, so member names and value kinds must stay in agreement with it.
 */
#include "steps/process_geotag_properties.hpp"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "base/capture_time.hpp"
#include "base/console.hpp"
#include "base/coordinates.hpp"
#include "base/description_record.hpp"
#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/ordered_executor.hpp"
#include "base/progress_bar.hpp"
#include "exif/exif_read.hpp"
#include "log_store/processing.hpp"
#include "log_store/result_recorder.hpp"
#include "log_store/step_import_path.hpp"
#include "steps/geotag_from_trace.hpp"
#include "steps/geotag_from_video.hpp"
#include "traces/gpx_from_exif.hpp"

namespace vorlane {
namespace {

void record_all_failed(const std::vector<std::string>& images, bool verbose) {
    create_and_log_process_in_list(images, GEOTAG_PROCESS, ProcessStatus::failed, verbose);
}

}  // namespace

// The source checks run before a reader is called, so a bad path marks the whole list as failed
// and ends the run with RunStopped before an image is geotagged.
void process_geotag_properties(const ProcessGeotagPropertiesArgs& args) {
    const std::string import_path = step_import_path(args.import_path, args.video_import_path,
                                                     {MissingPathReport::Print, MissingPathReport::Raise});

    const std::vector<std::string> images =
        get_process_file_list(import_path, GEOTAG_PROCESS, args.rerun, args.verbose, args.skip_subfolders);
    // An empty list is reported and the step goes on: the checks below still apply, and the chosen
    // reader is called with no images.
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
        // A folder is accepted as well as a file; which of the two suits the source is left to the
        // reader chosen below.
        if (!is_regular_file_following_links(*args.geotag_source_path) &&
            !is_folder_following_links(*args.geotag_source_path)) {
            print_error("Error, " + *args.geotag_source_path +
                        " file source of gps/time properties does not exist. If geotagging from external log, "
                        "rather than image EXIF, you need to provide full path to the log file.");
            record_all_failed(images, args.verbose);
            throw RunStopped();
        }
    }

    // A missing path gets this far for the EXIF source alone, and that branch does not use
    // source_path.
    const std::string source_path = args.geotag_source_path.value_or("");
    if (args.geotag_source == "exif") {
        geotag_from_exif(images, import_path, args.offset_time, args.offset_angle, args.verbose);
    } else if (args.geotag_source == "gpx" || args.geotag_source == "nmea") {
        geotag_from_gps_trace(images, args.geotag_source, source_path, args);
    } else if (args.geotag_source == "gopro_videos") {
        geotag_from_gopro_video(images, import_path, source_path, args);
    } else if (args.geotag_source == "blackvue_videos") {
        geotag_from_blackvue_video(images, import_path, source_path, args);
    } else {
        // An unknown name without a path is already stopped above for the missing path. With an
        // existing path it ends here, and no failed record is written for the images.
        throw std::invalid_argument("Invalid geotag source " + args.geotag_source);
    }
    Message() << "Sub process ended";
}

void geotag_from_exif(const std::vector<std::string>& process_file_list, const std::string& import_path,
                      double offset_time, double offset_angle, bool verbose) {
    // With no time shift, an image's position and time belong together as read, so no trace is
    // needed.
    if (offset_time == 0.0) {
        ProgressBar bar("Extracting gps data from image EXIF", process_file_list.size());
        ResultRecorder recorder(GEOTAG_PROCESS, verbose);
        // Sized up front so that each call writes its own slot and the vector never grows while
        // records are being read.
        std::vector<Json> records(process_file_list.size());
        run_in_order(
            process_file_list.size(),
            [&](std::size_t i) {
                records[i] = get_geotag_properties_from_exif(process_file_list[i], offset_angle, verbose);
            },
            [&](std::size_t i) {
                // An empty record is passed with the same success argument, so at this point
                // emptiness is the one sign that the read failed. The slot is moved from, as it is
                // not read again.
                recorder.add(process_file_list[i], ProcessStatus::success, std::move(records[i]));
                bar.advance();
            });
        recorder.finish();
        return;
    }

    // The images' own positions become a trace, and the images are placed on it at their shifted times.
    std::vector<std::optional<DateTime>> capture_times;
    std::string gpx_path;
    try {
        // Besides returning the path, the call fills capture_times, which is handed on with the
        // trace below. An entry may be empty for an image without a time.
        gpx_path = gpx_from_exif(process_file_list, import_path, verbose, &capture_times);
    } catch (const std::runtime_error& error) {
        print_error(std::string("Error, failed extracting data from exif due to ") + error.what() +
                    ", exiting...");
        throw RunStopped();
    }
    // A returned path is not taken as proof of a trace: the file must exist before it is used as
    // the source.
    if (gpx_path.empty() || !is_regular_file_following_links(gpx_path)) {
        print_error("Error, failed extracting data from exif due to , exiting...");
        throw RunStopped();
    }
    // The offset is passed on unapplied, because gpx_from_exif was not told of it and the trace
    // holds unshifted times. Options not named here keep their GeotagOptions defaults.
    const GeotagOptions options{.offset_time = offset_time, .offset_angle = offset_angle, .verbose = verbose};
    geotag_from_gps_trace(process_file_list, "gpx", gpx_path, options, &capture_times);
}

Json get_geotag_properties_from_exif(const std::string& image, double offset_angle, bool verbose) {
    std::optional<ExifRead> exif;
    try {
        // Built in place: if the constructor throws, exif stays empty and a null pointer is passed
        // on.
        exif.emplace(image);
    } catch (const ExifError&) {
        // Unreadable EXIF data is no error here: given no reader, the next call reports the image.
    }
    return get_geotag_properties_from_exif(image, exif ? &*exif : nullptr, offset_angle, verbose);
}

// Position and capture time are required, and lacking either gives an empty object. Altitude and
// heading are extras, left out when they cannot be read. The required values are gathered before
// the record is created, so a failed image never yields a half-filled one.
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
        // Longitude comes first in the returned pair. If the call throws, nothing is assigned and
        // both values stay empty, which the check below turns into a failure.
        std::tie(lon, lat) = exif->extract_lon_lat();
        if (const auto problem = exif->position_problem())
            Message() << "Warning, image " << image << " has no position: " << *problem;
    } catch (const ExifError&) {
        // Reported below as a missing position.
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
        // Reported below as a missing capture time.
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
        // A whole altitude is stored as a JSON integer and others as a real number: 12.0 becomes
        // 12, while 12.5 stays 12.5.
        record[VOR_ALTITUDE] =
            altitude.is_whole() ? Json(static_cast<std::int64_t>(altitude.value())) : Json(altitude.value());
    } catch (const ExifError&) {
        if (verbose) Message() << "Warning, image altitude tag not in EXIF.";
    }

    try {
        // An absent direction counts as 0, so an offset of 90 alone gives a heading of 90. The sum
        // can leave the circle, as 350 plus 20 gives 370, hence the normalizing. If the tag throws
        // instead, the heading is left out.
        const double heading = normalize_bearing(exif->extract_direction().value_or(0.0) + offset_angle);
        record[VOR_COMPASS_HEADING] = heading_record(heading);
    } catch (const ExifError&) {
        if (verbose) Message() << "Warning, image direction tag not in EXIF.";
    }
    return record;
}

}  // namespace vorlane
