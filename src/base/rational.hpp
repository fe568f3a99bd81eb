#pragma once

#include <cstdint>

namespace vorlane {

// An EXIF rational; the denominator may be 0.
struct Rational {
    std::int64_t numerator = 0;
    std::int64_t denominator = 1;

    bool operator==(const Rational&) const = default;
};

}  // namespace vorlane
