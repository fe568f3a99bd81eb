#pragma once

#include <string>
#include <vector>

#include "base/datetime.hpp"
#include "base/json_format.hpp"
#include "geo/geo.hpp"

namespace vorlane::test {

// The time as "YYYY-mm-ddTHH:MM:SS.ffffff", as the expected traces give it.
std::string iso(const DateTime& t);

// The files of tests/data/gps/expected.json that the reader named ("gpx" or "nmea") reads.
std::vector<Json> expected_trace_files(const std::string& reader);

// Checks a trace read from one of those files against the file's entry ("count", "first", "last", "points").
void expect_trace(const GpsTrace& trace, const Json& file);

}  // namespace vorlane::test
