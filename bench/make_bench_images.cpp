// Fills a folder tree with copies of one JPEG, each with its own capture time and position, as a
// drive would leave them: one second and a few metres apart, so no image is a duplicate of another.
// Usage: make_bench_images <seed.jpg> <output folder> <folders> <images>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/datetime.hpp"
#include "exif/exif_write.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <seed.jpg> <output folder> <folders> <images>\n", argv[0]);
        return 2;
    }
    const std::string seed = argv[1];
    const std::filesystem::path output = argv[2];
    const long folders = std::atol(argv[3]);
    const long images = std::atol(argv[4]);
    if (folders <= 0 || images < folders) {
        std::fprintf(stderr, "need at least one folder and one image per folder\n");
        return 2;
    }
    const vorlane::DateTime start(2021, 5, 6, 10, 0, 0, 0);
    for (long n = 0; n < images; ++n) {
        const long folder = n % folders;  // folder by folder, the images of one folder a continuous drive
        const long index = n / folders;
        const std::filesystem::path dir = output / ("drive_" + std::to_string(folder));
        std::filesystem::create_directories(dir);
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05ld.jpg", index);

        vorlane::ExifEdit edit(seed);
        edit.add_date_time_original(start.plus_seconds(static_cast<double>(folder * 3600 + index)));
        edit.add_lat_lon(47.0 + 0.01 * static_cast<double>(folder) + 0.00005 * static_cast<double>(index), 8.5);
        edit.add_direction(0.0);
        edit.add_altitude(400.0);
        edit.write((dir / name).string());
    }
    return 0;
}
