#include <stdexcept>
#include <string_view>

#include "exif/exif_structure.hpp"
#include "exif/jpeg_exif.hpp"
#include "fuzz_entries.hpp"

namespace vorlane::fuzz {

void jpeg_header(std::span<const std::uint8_t> data) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    try {
        const JpegHeader header = parse_jpeg_header(bytes);
        const std::string_view tiff = jpeg_exif_data(bytes, header);
        if (!tiff.empty()) readable_exif(tiff);
    } catch (const std::runtime_error&) {
        // a malformed header or EXIF structure is reported, which is what the reader should do
    }
}

}  // namespace vorlane::fuzz
