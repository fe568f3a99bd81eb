#pragma once

#include <string>

#include "base/datetime.hpp"

namespace vorlane {

// Capture times in the records and image descriptions: "2021_05_06_10_11_12_345", to the millisecond.
// The fields have fixed widths, so text order is time order.
inline constexpr const char* CAPTURE_TIME_FORMAT = "%Y_%m_%d_%H_%M_%S_%f";

// The record text of a capture time, microseconds truncated to milliseconds.
std::string capture_time_text(const DateTime& time);

}  // namespace vorlane
