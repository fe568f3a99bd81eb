#include <cstdlib>

#include "base/json_format.hpp"
#include "fuzz_entries.hpp"
#include "log_store/processing.hpp"

namespace vorlane::fuzz {

void log_store_json(std::span<const std::uint8_t> data) {
    // Never fails: a file that is not JSON reads as an empty record.
    const Json record = load_json(input_file(data));
    // Whatever was read is written as a property file, which must read back as the same record.
    const std::string written = json_property_text(record);
    if (parse_json_text(written) != record) std::abort();
}

}  // namespace vorlane::fuzz
