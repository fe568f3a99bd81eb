#pragma once

#include <cstddef>
#include <string_view>

namespace vorlane::test {

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != text.npos; }

// How often `part` occurs in `text`, overlapping occurrences included.
inline std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace vorlane::test
