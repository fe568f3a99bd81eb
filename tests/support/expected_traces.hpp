#pragma once

#include <string>

#include "base/datetime.hpp"
#include "geo/geo.hpp"

namespace vorlane::test {

// The time as "YYYY-mm-ddTHH:MM:SS.ffffff", as the expected traces give it.
std::string iso(const DateTime& t);

// A reader of trace files, as get_lat_lon_time_from_gpx and get_lat_lon_time_from_nmea.
using TraceReader = GpsTrace (*)(const std::string& path, bool local_time);

// Reads every file of tests/data/gps/expected.json that the reader named ("gpx" or "nmea") reads, and
// checks each trace against the file's entry ("count", "first", "last", "points").
void expect_expected_traces(const std::string& reader_name, TraceReader read);

// Reads `content`, a trace file named `name` whose one point is at 2021-05-06 10:00:00 UTC, in local time
// in a zone two hours east of UTC, and checks that the point is at 12:00.
void expect_local_time_shift(const std::string& name, const std::string& content, TraceReader read);

}  // namespace vorlane::test
