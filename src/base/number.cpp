/*
 * Turns whole texts into numbers with std::from_chars, and computes a remainder that follows the
 * divisor's sign. Both parsers send the text through without_plus, then require that from_chars
 * succeeded and stopped at the very end, so "12px" and an empty text give no value. Bad input is
 * reported by an absent result, not by an exception.
 */
#include "base/number.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vorlane {
namespace {

// from_chars takes a leading '-' only: one '+' is dropped, a second sign is refused.
std::optional<std::string_view> without_plus(std::string_view text) {
    if (text.empty() || text.front() != '+') return text;
    text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::int64_t> parse_integer(std::string_view text) {
    const auto digits = without_plus(text);
    if (!digits || digits->empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits->data(), digits->data() + digits->size(), value);
    if (error != std::errc{} || end != digits->data() + digits->size()) return std::nullopt;
    return value;
}

std::optional<double> parse_real(std::string_view text) {
    const auto digits = without_plus(text);
    if (!digits || digits->empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(digits->data(), digits->data() + digits->size(), value, std::chars_format::general);
    if (error != std::errc{} || end != digits->data() + digits->size()) return std::nullopt;
    return value;
}

std::optional<double> parse_finite_real(std::string_view text) {
    const auto value = parse_real(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

double floor_mod(double a, double b) {
    double r = std::fmod(a, b);
    // fmod keeps the sign of a, so without this line floor_mod(-360, 360) would be -0.0.
    if (r == 0.0) return std::copysign(0.0, b);
    // For a = 10 and b = -360, fmod gives 10; the signs differ, so adding b gives -350.
    if ((r < 0.0) != (b < 0.0)) r += b;
    return r;
}

}  // namespace vorlane
