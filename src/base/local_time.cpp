#include "base/local_time.hpp"

#include <ctime>
#include <stdexcept>

namespace vorlane {

DateTime utc_to_localtime(const DateTime& t) {
    // Each time gets the offset in force at that moment, so a trace recorded across a daylight-saving
    // change is placed right on both sides of it.
    const std::int64_t micros = t.unix_microseconds();
    std::int64_t seconds = micros / 1000000;
    if (micros % 1000000 < 0) --seconds;
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr)
        throw std::runtime_error("cannot convert " + t.str() + " to local time");
    return t.plus_microseconds(static_cast<std::int64_t>(local.tm_gmtoff) * 1000000);
}

}  // namespace vorlane
