/*
 * Text helpers that work byte by byte, without the locale: letters and digits are told by their
 * ASCII codes.
 */
#include "base/text.hpp"

#include <algorithm>
#include <cstdio>

namespace vorlane {

bool all_ascii_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_ascii_digit); }

std::string_view trim(std::string_view text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // The result is a view into the caller's text, which must outlive it. The search from the end
    // cannot fail, as a character to keep was found above.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

std::string hex_number(std::size_t value, int min_digits) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*zX", min_digits, value);
    return text;
}

}  // namespace vorlane
