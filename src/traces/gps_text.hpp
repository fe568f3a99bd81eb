#pragma once

// The small pieces the GPS text formats (GPX, NMEA) are read with.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorlane::gps_text {

// XML's white space; NMEA lines are trimmed alike.
inline constexpr std::string_view XML_WHITE_SPACE = " \t\r\n";
std::string_view trim_xml(std::string_view text);

// The value of a run of decimal digits (checked by the caller).
int digits_value(std::string_view digits);

// Up to six digits of a decimal fraction as microseconds; further digits are dropped.
std::int64_t fraction_microseconds(std::string_view digits);

// A finite decimal number taking the whole text (an optional sign, no blanks), else absent.
std::optional<double> parse_number(std::string_view text);

}  // namespace vorlane::gps_text
