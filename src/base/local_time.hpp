#pragma once

// The machine's time zone.

#include "base/datetime.hpp"

namespace vorlane {

// A UTC date-time as the machine's local wall-clock time, using the zone offset in force at that time.
DateTime utc_to_localtime(const DateTime& t);

}  // namespace vorlane
