#include "exif/exif_read.hpp"
#include "fuzz_entries.hpp"

namespace vorlane::fuzz {

void exif_read(std::span<const std::uint8_t> data) {
    const std::string& path = input_file(data);
    std::optional<ExifRead> exif;
    try {
        exif.emplace(path);
    } catch (const ExifError&) {
        return;  // a file whose metadata cannot be read is reported as such
    }
    // Each question on its own: a value that cannot be understood fails that question only.
    const auto ask = [](auto question) {
        try {
            question();
        } catch (const ExifError&) {
        }
    };
    ask([&] { exif->extract_capture_time(); });
    ask([&] { exif->extract_gps_time(); });
    ask([&] { exif->extract_lon_lat(); });
    ask([&] { exif->position_problem(); });
    ask([&] { exif->extract_altitude(); });
    ask([&] { exif->extract_direction(); });
    ask([&] { exif->extract_make(); });
    ask([&] { exif->extract_model(); });
    ask([&] { exif->extract_orientation(); });
    ask([&] { exif->extract_image_history(); });
    ask([&] { exif->extract_image_description(); });
    ask([&] { exif->vorlane_tag_exists(); });
}

}  // namespace vorlane::fuzz
