/*
 * Writes JSON values as ASCII text in three layouts, and parses text within limits on size and
 * nesting. The layouts share one recursive writer, append_value, which appends to a single string
 * and takes its blanks and line breaks from a Separators constant. Strings and floating-point
 * numbers have their own formatters, so they look the same in each layout. Parsing reports bad
 * text with a discarded value, while writing throws for a value it cannot express.
 */
#include "base/json_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "base/utf8.hpp"

namespace vorlane {
namespace {

struct Separators {
    const char* item;  // between members and elements
    const char* key;   // between a name and its value
    int indent;        // spaces per level; negative for one line
};

// No blank after the comma, since a line break follows it at once.
constexpr Separators PROPERTY_FILE{",", ": ", 4};
constexpr Separators ONE_LINE{", ", ": ", -1};
constexpr Separators COMPACT{",", ":", -1};

void append_hex4(std::string& out, unsigned value) {
    static const char* digits = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xF];
}

void append_string(std::string& out, const std::string& text) {
    out += '"';
    for (size_t i = 0; i < text.size();) {
        // The loop has no step of its own: i moves on inside next_code_point. Where that yields no
        // code point, U+FFFD is written instead.
        const char32_t cp = next_code_point(text, i).value_or(0xFFFD);
        switch (cp) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            default: break;
        }
        if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (cp < 0x10000) {
            append_hex4(out, static_cast<unsigned>(cp));
        } else {
            const char32_t v = cp - 0x10000;
            append_hex4(out, static_cast<unsigned>(0xD800 + (v >> 10)));
            append_hex4(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        }
    }
    out += '"';
}

void append_newline_indent(std::string& out, const Separators& sep, int level) {
    if (sep.indent < 0) return;
    out += '\n';
    out.append(static_cast<size_t>(sep.indent * level), ' ');
}

void append_value(std::string& out, const Json& value, const Separators& sep, int level) {
    using T = Json::value_t;
    // The outermost value is at level 0, so 128 nested containers pass and the 129th throws, even
    // an empty one. Scalars inside the deepest container are still written.
    if (level >= MAX_JSON_DEPTH && (value.is_array() || value.is_object()))
        throw std::runtime_error("the value nests deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    switch (value.type()) {
        case T::null: out += "null"; return;
        case T::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case T::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
        // Unsigned values have their own case because those above the largest int64 would not fit
        // the signed one.
        case T::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
        case T::number_float: out += format_double(value.get<double>()); return;
        case T::string: append_string(out, value.get_ref<const std::string&>()); return;
        case T::array: {
            // Returning here keeps an empty array as "[]" instead of splitting it over two lines
            // in the indented layout.
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += sep.item;
                first = false;
                append_newline_indent(out, sep, level + 1);
                append_value(out, element, sep, level + 1);
            }
            append_newline_indent(out, sep, level);
            out += ']';
            return;
        }
        case T::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [name, member] : value.items()) {
                if (!first) out += sep.item;
                first = false;
                append_newline_indent(out, sep, level + 1);
                append_string(out, name);
                out += sep.key;
                append_value(out, member, sep, level + 1);
            }
            append_newline_indent(out, sep, level);
            out += '}';
            return;
        }
        case T::binary:
        case T::discarded: break;
    }
    throw std::runtime_error("value of type " + std::string(value.type_name()) + " has no JSON text");
}

std::string render(const Json& value, const Separators& sep) {
    std::string out;
    append_value(out, value, sep, 0);
    return out;
}

// Whether the arrays and objects of a text nest deeper than max_depth; brackets inside strings do not count.
bool nests_deeper(std::string_view text, int max_depth) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // The character after a backslash is skipped, so the quote in \" does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

Json parse_json_text(std::string_view text, int max_depth) {
    // Size is tested first, so an overlong text is refused without being scanned.
    if (text.size() > MAX_JSON_TEXT_SIZE || nests_deeper(text, max_depth)) return Json(Json::value_t::discarded);
    // The last argument turns exceptions off: a syntax error gives a discarded value.
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

std::string format_double(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";

    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (result.ec != std::errc{}) throw std::runtime_error("cannot format a number");
    const std::string sci(buffer, result.ptr);  // shortest round-trip digits, as in "-1.2345e+01"

    const bool negative = sci[0] == '-';
    const size_t e_pos = sci.find('e');
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e_pos; ++i) {
        if (sci[i] != '.') digits += sci[i];
    }
    const int exponent = std::stoi(sci.substr(e_pos + 1));
    const int point = exponent + 1;  // value = 0.<digits> x 10^point
    const int count = static_cast<int>(digits.size());

    std::string out = negative ? "-" : "";
    // 0.0001 has point -3 and stays plain, 0.00001 has -4 and becomes 1e-05; 1e15 has 16 and stays
    // plain, 1e16 has 17 and becomes 1e+16.
    if (point <= -4 || point > 16) {
        out += digits[0];
        if (count > 1) out += "." + digits.substr(1);
        const int shown = point - 1;
        out += shown < 0 ? "e-" : "e+";
        const std::string magnitude = std::to_string(shown < 0 ? -shown : shown);
        if (magnitude.size() < 2) out += '0';
        out += magnitude;
    } else if (point <= 0) {
        // 0.05 has digits "5" and point -1, so one zero goes in between.
        out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (point < count) {
        // 12.5 has digits "125" and point 2, so the split falls after the 2.
        out += digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
    } else {
        // 1200 has digits "12" and point 4, so two zeros fill it up to 1200.0. Zero has point 1
        // and gives 0.0.
        out += digits + std::string(static_cast<size_t>(point - count), '0') + ".0";
    }
    return out;
}

std::string json_property_text(const Json& value) { return render(value, PROPERTY_FILE); }
std::string json_line_text(const Json& value) { return render(value, ONE_LINE); }
std::string json_compact_text(const Json& value) { return render(value, COMPACT); }

std::string json_value_text(const Json& value) {
    // A string comes back without quotes or escapes, so it may hold line breaks or characters
    // outside ASCII.
    return value.is_string() ? value.get<std::string>() : json_compact_text(value);
}

}  // namespace vorlane
