/*
 * Turns the EXIF of a list of images into a GPX trace. Each image's capture time is read before
 * its position, and the image becomes a point only when both are there; an EXIF error in one image
 * doesn't stop the loop. The points are then sorted by time and handed to write_gpx, while the
 * caller's capture times stay in the order of the image list.
 */
#include "traces/gpx_from_exif.hpp"

#include <algorithm>
#include <tuple>

#include "base/console.hpp"
#include "exif/exif_read.hpp"
#include "traces/gpx.hpp"

namespace vorlane {

std::vector<GeotagPoint> get_points_from_exif(const std::vector<std::string>& file_list, bool verbose,
                                              std::vector<std::optional<DateTime>>* capture_times) {
    std::vector<GeotagPoint> points;
    // Every slot starts absent, so index i still belongs to image i whichever `continue` below
    // ends its turn.
    if (capture_times != nullptr) capture_times->assign(file_list.size(), std::nullopt);
    for (size_t i = 0; i < file_list.size(); ++i) {
        const std::string& file = file_list[i];
        std::optional<ExifRead> exif;
        try {
            exif.emplace(file);
        } catch (const ExifError&) {
            if (verbose) Message() << "Warning, EXIF could not be read for image " << file << ".";
            continue;
        }
        std::optional<DateTime> capture_time;
        // A failed time read is only remembered for now, so that the position is still examined
        // and its problem reported first.
        bool time_read = true;
        try {
            capture_time = exif->extract_capture_time();
            if (capture_times != nullptr) (*capture_times)[i] = capture_time;
        } catch (const ExifError&) {
            time_read = false;
        }

        std::optional<double> lon;
        std::optional<double> lat;
        try {
            // The pair comes longitude first, while GeotagPoint takes latitude first.
            std::tie(lon, lat) = exif->extract_lon_lat();
        } catch (const ExifError&) {
            if (verbose) Message() << "Warning " << file << " image latitude or longitude tag not in EXIF.";
            continue;
        }
        // Printed even without verbose, unlike the other warnings of this loop.
        if (const auto problem = exif->position_problem())
            Message() << "Warning, image " << file << " has no position: " << *problem;
        if (!time_read) {
            if (verbose) Message() << "Warning " << file << " image capture time tag not in EXIF.";
            continue;
        }
        // Values can also be absent without an exception; the dereferences below rely on this
        // check.
        if (!lat || !lon || !capture_time) continue;

        GeotagPoint point{*capture_time, *lat, *lon, std::nullopt};
        try {
            const Number altitude = exif->extract_altitude();
            // The whole number 0 stands for "no altitude tag"; an altitude read from a tag is a real number.
            if (!altitude.is_whole()) point.ele = altitude.value();
        } catch (const ExifError&) {
            // The altitude is optional in a trace point: an unreadable one leaves the point without it.
        }
        points.push_back(point);
    }
    return points;
}

std::string gpx_from_exif(const std::vector<std::string>& file_list, const std::string& import_path, bool verbose,
                          std::vector<std::optional<DateTime>>* capture_times) {
    std::vector<GeotagPoint> points = get_points_from_exif(file_list, verbose, capture_times);
    std::stable_sort(points.begin(), points.end(),
                     [](const GeotagPoint& a, const GeotagPoint& b) { return a.time < b.time; });
    // The suffix is appended, not swapped for an extension: "trip.d" gives "trip.d.gpx".
    const std::string gpx_path = import_path + ".gpx";
    write_gpx(gpx_path, points);
    return gpx_path;
}

}  // namespace vorlane
