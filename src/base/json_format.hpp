#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorlane {

// Records keep their members in insertion order: that order is part of every file we write.
using Json = nlohmann::ordered_json;

// JSON read from files, images and answers may nest arrays and objects this deep, and its text may be
// this long; deeper or longer text is treated as not JSON. The writer refuses deeper values too, so
// deep input can never exhaust the stack.
constexpr int MAX_JSON_DEPTH = 128;
constexpr std::size_t MAX_JSON_TEXT_SIZE = std::size_t{64} << 20;

// Parses JSON text; a discarded value (is_discarded()) when the text is not JSON, nests deeper than
// max_depth or is longer than MAX_JSON_TEXT_SIZE.
Json parse_json_text(std::string_view text, int max_depth = MAX_JSON_DEPTH);

// Shortest decimal text that reads back as the same double, with at least one digit after the
// point in plain notation and exponent notation below 1e-4 and from 1e16 on (12.0, 0.5, 1e-05, 1e+16).
std::string format_double(double value);

// Property files: four-space indentation, one member per line, no trailing line break.
std::string json_property_text(const Json& value);

// Image description and image history: one line, ", " between members and ": " after names.
std::string json_line_text(const Json& value);

// Events: compact, "," and ":" without blanks.
std::string json_compact_text(const Json& value);

// All three forms escape every character outside ASCII as \uXXXX (surrogate pairs above U+FFFF),
// write non-finite numbers as NaN, Infinity, -Infinity, and throw std::runtime_error for values
// that have no JSON text (binary or discarded values) or nest deeper than MAX_JSON_DEPTH.

// A value as a person reads it: a text as it is, anything else as its compact JSON text.
std::string json_value_text(const Json& value);

}  // namespace vorlane
