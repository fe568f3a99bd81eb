#include <string_view>

#include "fuzz_entries.hpp"
#include "traces/gpmf.hpp"

namespace vorlane::fuzz {

void gpmf(std::span<const std::uint8_t> data) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    try {
        timed_points(parse_gpmf(bytes));
    } catch (const GpmfError&) {
        // malformed telemetry is reported, which is what the walk should do
    }
}

}  // namespace vorlane::fuzz
