#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::test {

// One GPMF item: key, type, sample size, repeat, data, padding to a multiple of 4 bytes.
std::string gpmf_item(std::string_view key, char type, std::uint8_t size, std::uint16_t repeat,
                      std::string_view data);
// A container (type 0) as cameras write it: size 1, repeat = length of the items inside.
std::string gpmf_nest(std::string_view key, std::string_view items);
// "SCAL" of 32-bit divisors.
std::string gpmf_scal(const std::vector<std::int32_t>& divisors);
std::string gpmf_gpsu(std::string_view yymmddhhmmss_sss);
// "GPS5" samples: latitude, longitude, altitude, 2D and 3D speed, each scaled.
std::string gpmf_gps5(const std::vector<std::array<std::int32_t, 5>>& samples);

// "GPS9" samples as HERO11 and later write them ("lllllllSS"): latitude, longitude, altitude, 2D and 3D
// speed, days since 2000-01-01, seconds since midnight, each scaled; DOP (scaled) and fix (0, 2 or 3).
struct Gps9Sample {
    std::array<std::int32_t, 7> values;
    std::uint16_t dop = 100;
    std::uint16_t fix = 3;
};
std::string gpmf_gps9(const std::vector<Gps9Sample>& samples);
// "GPSF": the receiver's fix of the payload's "GPS5" samples (0: none, 2: 2D, 3: 3D).
std::string gpmf_gpsf(std::uint32_t fix);
// A payload of a camera without "GPS5": DEVC > DVID, STRM > SCAL (1e7, 1e7, 1000, 1000, 100, 1, 1000, 100, 1),
// GPS9.
std::string gpmf_gps9_payload(const std::vector<Gps9Sample>& samples);

// One payload as a camera writes it: DEVC > DVID, STRM > GPSU, SCAL (1e7, 1e7, 1000, 1000, 100), GPS5.
// Points are given as degrees times 1e7 and millimetres.
std::string gpmf_payload(std::string_view gpsu, const std::vector<std::array<std::int32_t, 3>>& points);

}  // namespace vorlane::test
