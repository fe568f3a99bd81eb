#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// The ASCII white space: blank, tab, line feed, vertical tab, form feed, carriage return.
inline constexpr std::string_view WHITE_SPACE = " \t\n\v\f\r";
// The ASCII white space and the four information separators (file, group, record and unit: 0x1C to 0x1F),
// all trimmed from the values other programs print.
inline constexpr std::string_view WHITE_SPACE_AND_SEPARATORS = " \t\n\v\f\r\x1c\x1d\x1e\x1f";

// Whether the character is one of the digits 0 to 9.
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
// Whether every character is one of the digits 0 to 9; true for the empty text.
bool all_ascii_digits(std::string_view text);

// Whether the text holds a carriage return or a line feed (which would end a header or a line early).
inline bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The number as "0x" and upper-case hexadecimal digits, at least min_digits of them.
std::string hex_number(std::size_t value, int min_digits = 1);

// The text without the given characters at either end.
std::string_view trim(std::string_view text, std::string_view blanks = WHITE_SPACE);

// The text with the ASCII letters A to Z in lower case.
std::string to_lower_ascii(std::string_view text);

// The parts one after the other, the separator between each two.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace vorlane
