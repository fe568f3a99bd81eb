#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json_format.hpp"

namespace vorlane {

// numerator / denominator (denominator > 0) rounded to the nearest integer, halves to the even one.
inline std::int64_t divide_rounded_half_even(std::int64_t numerator, std::int64_t denominator) {
    std::int64_t quotient = numerator / denominator;
    std::int64_t remainder = numerator % denominator;
    if (remainder < 0) {
        quotient -= 1;
        remainder += denominator;
    }
    if (2 * remainder > denominator || (2 * remainder == denominator && quotient % 2 != 0)) quotient += 1;
    return quotient;
}

// A real-number option value that remembers whether it was given as a whole number: a default
// written as 5 prints as "5", while 5.0 or a value typed by the user prints as "5.0".
class Number {
public:
    Number(double value) : value_(value) {}             // NOLINT: implicit on purpose
    Number(std::int64_t value) : value_(value) {}       // NOLINT
    Number(int value) : value_(std::int64_t{value}) {}  // NOLINT

    double value() const {
        return std::holds_alternative<double>(value_) ? std::get<double>(value_)
                                                      : static_cast<double>(std::get<std::int64_t>(value_));
    }
    bool is_whole() const { return std::holds_alternative<std::int64_t>(value_); }
    std::string text() const {
        return is_whole() ? std::to_string(std::get<std::int64_t>(value_))
                          : format_double(std::get<double>(value_));
    }

private:
    std::variant<std::int64_t, double> value_;
};

// A decimal integer taking the whole text: one optional sign, digits, nothing around them. Absent
// when the text is anything else or the value does not fit 64 bits.
std::optional<std::int64_t> parse_integer(std::string_view text);

// A decimal or exponent number taking the whole text, with one optional sign; "inf" and "nan" are
// read too, so callers decide whether they accept them. Absent when the text is anything else.
std::optional<double> parse_real(std::string_view text);
// parse_real, refusing infinities and NaN.
std::optional<double> parse_finite_real(std::string_view text);

// Floating-point remainder with the sign of the divisor (a - b * floor(a / b)): -10 mod 360 is 350, and
// a zero remainder takes the divisor's sign.
double floor_mod(double a, double b);

}  // namespace vorlane
