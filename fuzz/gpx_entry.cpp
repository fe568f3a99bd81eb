#include <stdexcept>

#include "fuzz_entries.hpp"
#include "traces/gpx.hpp"

namespace vorlane::fuzz {

void gpx(std::span<const std::uint8_t> data) {
    const QuietOutput quiet;
    try {
        get_lat_lon_time_from_gpx(input_file(data), false);
    } catch (const std::runtime_error&) {
        // a file that is not a readable GPX file is reported as such
    }
}

}  // namespace vorlane::fuzz
