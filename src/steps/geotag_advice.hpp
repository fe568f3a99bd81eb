#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/datetime.hpp"
#include "geo/geo.hpp"

namespace vorlane {

// This run's command line with --local_time, and with --advanced and --rerun where they are missing (the
// images geotagged already are done again only with --rerun). Empty when the run's arguments are unknown.
std::string local_time_command_line();

// One line for the images whose times, shifted by `offset_time` seconds, miss the trace by more than the
// second the lookup allows: how many they are, the trace's time range, the photos' and the --offset_time
// that would put the earliest photo on the trace's first point. Absent when no image misses the trace, and
// for a trace of fewer than two points (no time can be looked up in it).
std::optional<std::string> trace_coverage_line(const std::vector<GeotagPoint>& trace,
                                               const std::vector<std::optional<DateTime>>& capture_times,
                                               double offset_time, const std::string& trace_file);

}  // namespace vorlane
