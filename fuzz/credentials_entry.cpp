#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "fuzz_entries.hpp"
#include "service/config.hpp"

namespace vorlane::fuzz {

void credentials(std::span<const std::uint8_t> data) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    Config config;
    try {
        config = Config::parse(text, "fuzz input");
    } catch (const std::runtime_error&) {
        return;  // a file that cannot be read unambiguously is refused
    }
    // What was read is written back as the program writes the store, and must read back the same.
    const std::string written = config.text();
    if (Config::parse(written, "written").text() != written) std::abort();
}

}  // namespace vorlane::fuzz
