/*
 * Converts trimmed text and digit runs into numbers for the GPS text readers.
 */
#include "traces/gps_text.hpp"

#include <cmath>
#include <string>

#include "base/number.hpp"
#include "base/text.hpp"

namespace vorlane::gps_text {

std::string_view trim_xml(std::string_view text) { return trim(text, XML_WHITE_SPACE); }

int digits_value(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

std::int64_t fraction_microseconds(std::string_view digits) {
    // The digits "25" are padded to "250000", so .25 seconds keeps its place value.
    std::string six(digits.substr(0, 6));
    six.append(6 - six.size(), '0');
    return digits_value(six);
}

std::optional<double> parse_number(std::string_view text) {
    const auto value = parse_real(text);
    // Infinity and NaN are refused along with unparsable text.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

}  // namespace vorlane::gps_text
