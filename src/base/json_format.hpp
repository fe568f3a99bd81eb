#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vorlane {

// Records keep their members in insertion order: that order is part of every file we write.
using Json = nlohmann::ordered_json;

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
// that have no JSON text (binary or discarded values).

// A value as a person reads it: a text as it is, anything else as its compact JSON text.
std::string json_value_text(const Json& value);

}  // namespace vorlane
