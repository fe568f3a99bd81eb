#pragma once

#include <cstdint>
#include <string>

namespace vorlane::test {

// The low `bytes` bytes of the value, most significant first, as the MP4 and GPMF formats store numbers.
inline std::string big_endian_bytes(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

}  // namespace vorlane::test
