#pragma once

// Positions and angles in degrees, in the forms EXIF stores and the geodesy reads them.

#include <array>
#include <cstdint>

#include "base/rational.hpp"

namespace vorlane {

// Whether a latitude lies in [-90, 90] and a longitude in [-180, 180] (NaN does not).
bool valid_position(double lat, double lon);

// A non-negative angle as (degrees, 1), (minutes, 1), (seconds * precision, precision), truncated.
std::array<Rational, 3> decimal_to_dms(double value, std::int64_t precision);

// A bearing brought into [0, 360). With check_hex, values above 360 are first read as negative numbers
// stored in ones' complement of their own bit width (65534 is -1).
double normalize_bearing(double bearing, bool check_hex = false);

}  // namespace vorlane
