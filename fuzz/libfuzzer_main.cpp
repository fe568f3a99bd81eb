// The libFuzzer entry of one target; the build names the target's entry point in VORLANE_FUZZ_ENTRY.
#include <cstddef>
#include <cstdint>

#include "fuzz_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorlane::fuzz::VORLANE_FUZZ_ENTRY({data, size});
    return 0;
}
