/*
 * Fills in missing GPS positions of images from images that have them, and spreads identical
 * times, either the capture times of images or a time column of a CSV file. interpolation() checks
 * the arguments and picks one of these three jobs. Each job reads all its input first, computes
 * the new values from the whole set, and only then writes, so input that cannot be read stops the
 * run before anything is changed. Lists that belong together are matched by index, so their order
 * and length must stay equal from reading to writing. With keep_original the results go to a
 * "_processed" file beside the source.
 */
#include "steps/interpolation.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "base/console.hpp"
#include "base/csv.hpp"
#include "base/description_record.hpp"
#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/ordered_executor.hpp"
#include "base/ordered_writes.hpp"
#include "base/path_parts.hpp"
#include "base/progress_bar.hpp"
#include "exif/exif_read.hpp"
#include "exif/exif_write.hpp"
#include "log_store/processing.hpp"
#include "steps/csv_data.hpp"
#include "steps/meta_tags.hpp"
#include "steps/sequence_rules.hpp"

namespace vorlane {
namespace {

// The position of "name.ext" where ".ext" starts; the end of the name when it has no extension.
std::size_t extension_start(const std::string& path) {
    // The dot counts only inside the last path component and not as its first character:
    // "/a.b/img.jpg" gives 8, while "/a.b/img" and ".hidden" give the length of the path.
    const std::size_t name_start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos || dot <= name_start ? path.size() : dot;
}

// The image itself, or with keep_original the processed file beside it.
std::string interpolated_target(const std::string& image, bool keep_original) {
    // The image's own extension is handed back in, so "/a/img.jpg" becomes "/a/img_processed.jpg".
    return keep_original ? processed_file_path(image, image.substr(extension_start(image))) : image;
}

// The images are written on every core and made durable in batches; the messages, and the end at the
// first image that cannot be written, are those of a run of one image at a time.
void write_images(const std::vector<std::string>& images, bool keep_original,
                  const std::function<std::optional<StagedFile>(std::size_t)>& stage) {
    // The index given to stage and the one in the failure both refer to images, so a caller must
    // stage the file of images[i] for i. A stage that returns nullopt leaves its image unwritten.
    const std::optional<WriteFailure> failure = write_in_order(images.size(), stage);
    if (failure) {
        const std::string& image = images[failure->item];
        throw exif_write_error(image, interpolated_target(image, keep_original), failure->error);
    }
}

// Rows whose spread times the format writes as the time of the row before, and so cannot show apart.
std::size_t times_shown_alike(const std::vector<DateTime>& times, const std::vector<std::string>& texts) {
    std::size_t count = 0;
    // With times 10.0, 10.2 and 10.4 and a format of whole seconds, the texts are all alike and
    // the count is 2. Times that are truly equal are not counted, since no format could tell them
    // apart.
    for (std::size_t i = 1; i < times.size(); ++i) count += times[i] != times[i - 1] && texts[i] == texts[i - 1];
    return count;
}

// The times of the rows' time column; throws std::invalid_argument naming the line of a missing or
// malformed time.
std::vector<DateTime> row_times(const CsvTable& table, std::size_t column, const InterpolationArgs& args,
                                const std::string& csv_path) {
    std::vector<DateTime> times;
    times.reserve(table.rows.size());
    for (const CsvRow& row : table.rows) {
        // This check also covers the later write into fields[column], which does no check of its
        // own.
        if (column >= row.fields.size())
            throw std::invalid_argument("line " + std::to_string(row.line) + " of " + csv_path +
                                        " has no time column " + std::to_string(column));
        try {
            times.push_back(format_time(row.fields[column], args.time_utc, args.time_format));
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument("time in line " + std::to_string(row.line) + " of " + csv_path + ": " +
                                        error.what());
        }
    }
    return times;
}

// The file is written only after every row has been parsed, so a malformed line ends the run with
// the CSV as it was.
void interpolate_csv_timestamps(const InterpolationArgs& args, const std::string& csv_path) {
    // Checked before the cast, because -1 would turn into the largest std::size_t and be reported
    // as a missing column of the first row.
    if (args.time_column < 0)
        stop_with("Error, the time column counts from 0, " + std::to_string(args.time_column) + " is no column.");
    const auto column = static_cast<std::size_t>(args.time_column);
    CsvTable table;
    char delimiter = ',';
    std::vector<DateTime> times;
    try {
        delimiter = csv_delimiter(args.delimiter);
        table = read_csv(csv_path, delimiter, args.header);
        times = row_times(table, column, args, csv_path);
    } catch (const std::invalid_argument& error) {
        // std::invalid_argument is not a std::runtime_error, so both handlers are needed. The
        // messages caught here are fragments and get their "Error, " and full stop added; those of
        // the next handler are printed as they come.
        stop_with(std::string("Error, ") + error.what() + ".");
    } catch (const std::runtime_error& error) {
        stop_with(error.what());
    }

    const std::vector<DateTime> spread = interpolate_timestamp(times);
    const std::vector<std::string> texts = format_datetime(spread, args.time_utc, args.time_format);
    // Relies on one spread time for each row, in row order; only the time column changes.
    for (std::size_t i = 0; i < table.rows.size(); ++i) table.rows[i].fields[column] = texts[i];
    if (const std::size_t alike = times_shown_alike(spread, texts); alike > 0) {
        Message()
            << "Warning, the time format " << args.time_format << " cannot show " << alike
            << " spread times apart from the time before them; a format with %f keeps fractions of a second.";
    }
    // The copy takes its extension from file_format, not from the input: with "csv",
    // "/a/track.txt" is written to "/a/track_processed.csv".
    write_csv(args.keep_original ? processed_file_path(csv_path, "." + args.file_format) : csv_path, table,
              delimiter);
}

// Images with a position form the track, and each image without one gets a position computed for
// its capture time. Images without a capture time are in neither list and stay untouched.
void interpolate_missing_gps(const InterpolationArgs& args, const std::vector<std::string>& images) {
    const std::string& import_path = *args.import_path;
    ImagesGeotags geotags = get_images_geotags(images);
    if (geotags.missing.empty())
        stop_after("No images in directory " + import_path + " missing geotags, exiting...");
    if (geotags.points.empty()) stop_after("No images in directory " + import_path + " with geotags.");
    // The track runs in time order, whatever the order of the image names.
    std::stable_sort(geotags.points.begin(), geotags.points.end(),
                     [](const GeotagPoint& a, const GeotagPoint& b) { return a.time < b.time; });

    print_text("Interpolating gps for " + std::to_string(geotags.missing.size()) + " images missing geotags.");
    ProgressBar bar("Interpolating missing gps", geotags.missing.size());
    // Same order as geotags.missing, so that write_images can name the image of a failed index.
    std::vector<std::string> missing;
    missing.reserve(geotags.missing.size());
    for (const auto& [image, time] : geotags.missing) missing.push_back(image);
    write_images(missing, args.keep_original, [&](std::size_t i) -> std::optional<StagedFile> {
        const auto& [image, time] = geotags.missing[i];
        bar.advance();
        InterpolatedPosition position;
        try {
            // max_time_delta must be set for this job: value() throws std::bad_optional_access
            // otherwise, which the handler below does not catch. An InterpolationError costs only
            // this image; the others go on.
            position = interpolate_lat_lon(geotags.points, time, args.max_time_delta.value());
        } catch (const InterpolationError& error) {
            print_error(std::string("Error, ") + error.what() +
                        ", interpolation of latitude and longitude failed for image " + image);
            return std::nullopt;
        }
        if (position.lat == 0.0 || position.lon == 0.0) {
            // Nothing is written: a mark without a position would claim a repair that did not happen.
            print_error("Error, lat and lon not interpolated for image " + image + ".");
            return std::nullopt;
        }
        ExifEdit edit(image);
        edit.add_lat_lon(position.lat, position.lon);
        if (position.bearing != 0.0) {
            edit.add_direction(position.bearing);
        } else if (args.verbose) {
            Message() << "Warning, bearing not interpolated for image " << image << ".";
        }
        if (position.ele && *position.ele != 0.0) {
            edit.add_altitude(*position.ele);
        } else if (args.verbose) {
            Message() << "Warning, altitude not interpolated for image " << image << ".";
        }
        Json mark = Json::object();
        add_meta_tag(mark, "booleans", "interpolated_gps", true);
        // The history receives only the member under VOR_META_TAGS, not the object around it.
        edit.add_image_history(mark[VOR_META_TAGS]);
        return edit.stage(interpolated_target(image, args.keep_original));
    });
    bar.finish();
    print_line("");
}

void interpolate_image_timestamps(const InterpolationArgs& args, const std::vector<std::string>& images) {
    print_text("Loading image timestamps.");
    std::vector<std::string> timed_images;
    std::vector<DateTime> times;
    {
        ProgressBar bar("Interpolating identical timestamps", images.size());
        // One slot for each image, sized beforehand, so the parallel reads never touch the same
        // element. The second callback then fills timed_images and times together, which keeps
        // them matched although images without a time are left out.
        std::vector<std::optional<DateTime>> read(images.size());
        run_in_order(
            images.size(),
            [&](std::size_t i) {
                bar.advance();
                read[i] = ExifRead(images[i]).extract_capture_time();
                if (!read[i]) Message() << "Capture could not be extracted for image " << images[i] << ".";
            },
            [&](std::size_t i) {
                if (!read[i]) return;
                timed_images.push_back(images[i]);
                times.push_back(*read[i]);
            });
    }
    const std::vector<DateTime> spread = interpolate_timestamp(times);

    print_text("\nInterpolating identical timestamps.");
    ProgressBar bar("Writing capture time in image EXIF", timed_images.size());
    write_images(timed_images, args.keep_original, [&](std::size_t i) {
        // A dot for each image and a line break after every hundredth: i = 99 prints the first
        // break.
        print_text((i + 1) % 100 == 0 ? ".\n" : ".");
        ExifEdit edit(timed_images[i]);
        edit.add_date_time_original(spread[i]);
        StagedFile staged = edit.stage(interpolated_target(timed_images[i], args.keep_original));
        bar.advance();
        return std::optional(std::move(staged));
    });
    bar.finish();
    // Ends a line of dots left open: after 250 images the last 50 dots still need a break, after
    // 200 the line is already closed.
    if (timed_images.empty() || timed_images.size() % 100 != 0) print_text("\n");
}

}  // namespace

// The extension must bring its own dot. A path without an extension just gets the suffix: "/a/img"
// and "" give "/a/img_processed".
std::string processed_file_path(const std::string& path, const std::string& extension) {
    return path.substr(0, extension_start(path)) + "_processed" + extension;
}

std::vector<std::string> format_datetime(const std::vector<DateTime>& timestamps, bool time_utc,
                                         const std::string& time_format) {
    std::vector<std::string> texts;
    texts.reserve(timestamps.size());
    for (const DateTime& time : timestamps)
        texts.push_back(time_utc ? std::to_string(time.unix_microseconds() / 1000) : time.strftime(time_format));
    return texts;
}

ImagesGeotags get_images_geotags(const std::vector<std::string>& process_file_list) {
    // What each image holds, read on every core and taken in the order of the images.
    struct Read {
        std::optional<DateTime> time;
        std::optional<double> lat;
        std::optional<double> lon;
        double altitude = 0.0;
    };
    std::vector<Read> read(process_file_list.size());
    ImagesGeotags geotags;
    ProgressBar bar("Reading gps data", process_file_list.size());
    run_in_order(
        process_file_list.size(),
        [&](std::size_t i) {
            bar.advance();
            const ExifRead exif(process_file_list[i]);
            Read& values = read[i];
            values.time = exif.extract_capture_time();
            if (!values.time) {
                print_error("Error image " + process_file_list[i] + " does not have captured time.");
                return;
            }
            // Longitude comes first here, while GeotagPoint is filled with latitude first;
            // swapping either order would misplace the whole track.
            std::tie(values.lon, values.lat) = exif.extract_lon_lat();
            if (values.lat && values.lon && *values.lat != 0.0 && *values.lon != 0.0)
                values.altitude = exif.extract_altitude().value();
        },
        [&](std::size_t i) {
            const Read& values = read[i];
            if (!values.time) return;
            // Must stay the same test as in the reading callback, which reads the altitude only
            // when it holds; otherwise a point could enter the track with the default altitude of
            // 0.0.
            if (values.lat && values.lon && *values.lat != 0.0 && *values.lon != 0.0) {
                geotags.points.push_back({*values.time, *values.lat, *values.lon, values.altitude});
            } else {
                geotags.missing.emplace_back(process_file_list[i], *values.time);
            }
        });
    return geotags;
}

void interpolation(const InterpolationArgs& args) {
    if (!args.import_path && !args.file_in_path)
        stop_with(
            "Error, you must specify a path to data, either path to directory with images or path to an external "
            "log file.");
    // An unset data compares unequal to both names and so ends in the logic_error, as "nothing".
    const bool missing_gps = args.data == "missing_gps";
    if (!missing_gps && args.data != "identical_timestamps")
        throw std::logic_error("interpolation of " + args.data.value_or("nothing"));
    // A CSV file takes precedence: when both paths are given, import_path is not looked at.
    if (args.file_in_path) {
        if (!is_regular_file_following_links(*args.file_in_path))
            stop_with("Error, specified input file does not exist, exiting...");
        if (args.file_format != "csv") stop_with("Only csv file format is supported at the moment, exiting...");
        if (missing_gps)
            stop_with("Error, missing gps interpolation in an external log file not supported yet, exiting...");
        interpolate_csv_timestamps(args, *args.file_in_path);
        return;
    }

    // import_path is set here, because the first check requires one of the two paths and the
    // branch above has returned for the other.
    if (!is_folder_following_links(*args.import_path))
        stop_with("Error, specified import path does not exist, exiting...");
    std::vector<std::string> images = get_total_file_list(*args.import_path, false);
    // Processed copies would count each photo twice, as a point of the track or in a group of equal times.
    std::erase_if(images, is_processed_copy);
    if (images.empty()) stop_after("No images found in the import path " + *args.import_path);
    if (missing_gps) {
        interpolate_missing_gps(args, images);
    } else {
        interpolate_image_timestamps(args, images);
    }
}

}  // namespace vorlane
