#include <stdexcept>

#include "fuzz_entries.hpp"
#include "traces/nmea.hpp"

namespace vorlane::fuzz {

void nmea(std::span<const std::uint8_t> data) {
    const QuietOutput quiet;
    try {
        get_lat_lon_time_from_nmea(input_file(data), false);
    } catch (const std::runtime_error&) {
        // only a file that cannot be read is an error; bad lines are left out
    }
}

}  // namespace vorlane::fuzz
