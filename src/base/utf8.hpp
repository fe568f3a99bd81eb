#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane {

// Decodes the UTF-8 sequence at text[i] and moves i past it. A byte that does not start a valid
// sequence (overlong forms, surrogates and values above U+10FFFF included) gives nothing and moves i
// by that one byte.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i);

bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 bytes of one code point.
void append_utf8(std::string& out, char32_t cp);

// A JSON text in UTF-8. UTF-16 and UTF-32 texts, told by their byte order mark or, without one, by the zero
// bytes of the first characters (big- or little-endian), are converted; UTF-8 passes unchanged, without its
// mark. Throws std::runtime_error for a surrogate left alone or a value above U+10FFFF.
std::string json_bytes_as_utf8(const std::string& bytes);

}  // namespace vorlane
