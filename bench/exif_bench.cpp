// Reads and then rewrites the EXIF data of every JPEG in a folder and prints images per second.
// Usage: exif_bench <folder>   (the images are changed: run it on copies)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "exif/exif_read.hpp"
#include "exif/exif_write.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a pass cannot distort the
// result; fractions of a second are kept.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// Makes two separately timed passes over one list of paths. Reading comes first because the second
// pass changes the files, and would otherwise alter what the reader is measured on. Exit status is
// 2 for wrong usage and 1 when there is nothing to measure.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder of JPEG copies>\n", argv[0]);
        return 2;
    }
    std::vector<std::string> images;
    // Looks only at the folder itself, not at subfolders, and matches the extension exactly:
    // "a.JPG" and "a.jpeg" are left out.
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.path().extension() == ".jpg") images.push_back(entry.path().string());
    // Directory iteration has no specified order; sorting makes repeated runs visit the images in
    // the same sequence.
    std::sort(images.begin(), images.end());
    if (images.empty()) {
        std::fprintf(stderr, "no .jpg files in %s\n", argv[1]);
        return 1;
    }

    // What the geotagging and import steps ask of every image.
    std::size_t positioned = 0;
    auto start = Clock::now();
    for (const std::string& path : images) {
        const vorlane::ExifRead exif(path);
        const auto capture_time = exif.extract_capture_time();
        // Longitude comes first here, whereas add_lat_lon below takes latitude first.
        const auto [lon, lat] = exif.extract_lon_lat();
        (void)exif.extract_altitude();
        (void)exif.extract_direction();
        (void)exif.extract_make();
        (void)exif.extract_model();
        (void)exif.extract_orientation();
        (void)exif.vorlane_tag_exists();
        if (capture_time && lon) ++positioned;
    }
    const double read_seconds = seconds_since(start);

    // What the description insertion writes into every image.
    start = Clock::now();
    for (const std::string& path : images) {
        vorlane::ExifEdit edit(path);
        // Built anew for each image inside the timed loop, so its construction counts towards the
        // writer's time.
        const vorlane::Json description = {
            {"VORCaptureTime", "2021_05_06_10_11_12_345"},
            {"VORLatitude", 47.3769},
            {"VORLongitude", 8.5417},
            {"VORAltitude", 408.5},
            {"VORCompassHeading", {{"TrueHeading", 90.0}, {"MagneticHeading", 90.0}}},
            {"VORSequenceUUID", "0b0b8a8e-7c1e-4a43-9d1b-2f1f5f2d9c11"},
            {"VORSettingsUserKey", "abcdef"},
            {"VORSettingsUsername", "bench"},
            {"VORPhotoUUID", "5f1f0b3a-9a0c-4d77-8b1e-0f9e6c1c2a33"}};
        edit.add_image_description(description);
        // The final 345000 is the same fraction of a second as the 345 that ends VORCaptureTime.
        edit.add_date_time_original(vorlane::DateTime(2021, 5, 6, 10, 11, 12, 345000));
        edit.add_lat_lon(47.3769, 8.5417);
        edit.add_direction(90.0);
        edit.write();
    }
    const double write_seconds = seconds_since(start);

    std::printf("%zu images (%zu with time and position)\n", images.size(), positioned);
    // For example, 500 images read in 0.25 s print as 2000 images/s.
    std::printf("reader: %.0f images/s (%.3f s)\n", static_cast<double>(images.size()) / read_seconds,
                read_seconds);
    std::printf("writer: %.0f images/s (%.3f s, each written through a temporary file and fsync)\n",
                static_cast<double>(images.size()) / write_seconds, write_seconds);
    return 0;
}
