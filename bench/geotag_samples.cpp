// Gives every JPEG of a folder, in name order, the EXIF data a camera with a GPS receiver writes: capture
// times a few seconds apart and positions a few metres apart along a straight street, heading the way
// the camera moves. The demo and the upload benchmark make their sample folders with it.
// Usage: geotag_samples FOLDER [START "2021-05-06 10:11:12"] [LATITUDE LONGITUDE] [SECONDS_APART] [METRES_APART]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "base/datetime.hpp"
#include "exif/exif_write.hpp"

namespace {

constexpr double METRES_PER_DEGREE = 111320.0;  // of latitude, and of longitude at the equator
constexpr double HEADING = 35.0;                // degrees clockwise from north
constexpr double PI = 3.14159265358979323846;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 7 || argc == 4) {
        std::fprintf(stderr, "usage: %s FOLDER [START] [LATITUDE LONGITUDE] [SECONDS_APART] [METRES_APART]\n",
                     argv[0]);
        return 2;
    }
    try {
        const std::string folder = argv[1];
        const vorlane::DateTime start =
            vorlane::DateTime::strptime(argc > 2 ? argv[2] : "2021-05-06 10:11:12", "%Y-%m-%d %H:%M:%S");
        double latitude = argc > 4 ? std::stod(argv[3]) : 47.3769;
        double longitude = argc > 4 ? std::stod(argv[4]) : 8.5417;
        const double seconds_apart = argc > 5 ? std::stod(argv[5]) : 2.0;
        const double metres_apart = argc > 6 ? std::stod(argv[6]) : 8.0;

        std::vector<std::string> images;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string extension = entry.path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
            if (entry.is_regular_file() && (extension == ".jpg" || extension == ".jpeg"))
                images.push_back(entry.path().string());
        }
        std::sort(images.begin(), images.end());

        const double north = metres_apart * std::cos(HEADING * PI / 180.0);
        const double east = metres_apart * std::sin(HEADING * PI / 180.0);
        for (size_t i = 0; i < images.size(); ++i) {
            vorlane::ExifEdit edit(images[i]);
            edit.add_date_time_original(start.plus_seconds(seconds_apart * static_cast<double>(i)));
            edit.add_lat_lon(latitude, longitude);
            edit.add_altitude(408.5);
            edit.add_direction(HEADING);
            edit.write();
            latitude += north / METRES_PER_DEGREE;
            longitude += east / (METRES_PER_DEGREE * std::cos(latitude * PI / 180.0));
        }
        std::printf("geotagged %zu images in %s\n", images.size(), folder.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "geotag_samples: %s\n", error.what());
        return 1;
    }
    return 0;
}
