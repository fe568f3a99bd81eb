#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/datetime.hpp"
#include "geo/geo.hpp"

namespace vorlane {

// Reads the GGA positions of an NMEA 0183 log, dated by its RMC sentences, of any talker ("$GPGGA",
// "$GNRMC", ...): a GGA line takes the date of the last RMC line before it, or of the first one in the file.
// A fix reported again under another talker gives no second point. Lines that do not parse (bad checksum,
// truncated, no position) are left out with a warning, and so is every position of a log without a
// dated RMC line. Throws std::runtime_error naming the file when it cannot be read.
GpsTrace get_lat_lon_time_from_nmea(const std::string& nmea_file, bool local_time);

// Whether a log line holds an RMC sentence ("GPRMC", "GNRMC", ... anywhere in it) or a GGA sentence
// ("$GPGGA", "$GNGGA", ... anywhere), of any talker.
bool is_rmc_line(std::string_view line);
bool is_gga_line(std::string_view line);

// Single NMEA sentences: "$GPGGA,...*hh", nothing before the "$".

// A sentence that cannot be read; what() says why.
class NmeaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sentence is whole but its checksum does not match its content.
class NmeaChecksumError : public NmeaError {
public:
    using NmeaError::NmeaError;
};

struct GgaSentence {
    std::int64_t time_of_day = 0;    // UTC, microseconds since midnight
    std::optional<double> lat;       // degrees, south negative; absent without a fix
    std::optional<double> lon;       // degrees, west negative
    std::optional<double> altitude;  // metres above mean sea level
    int fix_quality = 0;             // 0: no fix
};

struct RmcSentence {
    std::optional<DateTime> date;  // midnight UTC of the date field; absent when the field is empty
    bool valid = false;            // status A
};

// Throw NmeaChecksumError on a checksum mismatch and NmeaError on anything else that does not parse.
// A sentence without a checksum must have all its standard fields.
GgaSentence parse_gga(std::string_view sentence);
RmcSentence parse_rmc(std::string_view sentence);

}  // namespace vorlane
