/*
 * Range-checks positions, splits angles into rationals and wraps bearings, all in double
 * arithmetic.
 */
#include "base/coordinates.hpp"

#include <cmath>

#include "base/number.hpp"

namespace vorlane {

bool valid_position(double lat, double lon) { return std::abs(lat) <= 90.0 && std::abs(lon) <= 180.0; }

// Each part is floored after the larger ones are taken off: 10.5 with precision 100 gives 10/1,
// 30/1 and 0/100.
std::array<Rational, 3> decimal_to_dms(double value, std::int64_t precision) {
    const double deg = std::floor(value);
    const double min = std::floor((value - deg) * 60);
    const double sec = std::floor((value - deg - min / 60) * 3600 * static_cast<double>(precision));
    return {Rational{static_cast<std::int64_t>(deg), 1}, Rational{static_cast<std::int64_t>(min), 1},
            Rational{static_cast<std::int64_t>(sec), precision}};
}

double normalize_bearing(double bearing, bool check_hex) {
    // An infinite bearing has no bit width to read, so it skips this step.
    if (check_hex && bearing > 360 && std::isfinite(bearing)) {
        const double m = std::trunc(bearing);
        // For 65534 the width is 16 bits, so the bearing becomes -((65536 - 65534) - 1) = -1.
        const int bits = std::ilogb(m) + 1;
        // 2^bits - m is exact (m lies in [2^(bits-1), 2^bits)), so only the final step rounds.
        bearing = -((std::ldexp(1.0, bits) - m) - 1.0);
    }
    return floor_mod(bearing, 360.0);
}

}  // namespace vorlane
