/*
 * Turns bytes of uncertain encoding into UTF-8 text, and makes random ids. force_decode goes from
 * the strictest reading to the loosest: UTF-8, then Windows-1252, then UTF-8 with replacement
 * characters.
 */
#include "base/utils.hpp"

#include <cstdio>
#include <mutex>

#include <uuid/uuid.h>

#include "base/console.hpp"
#include "base/utf8.hpp"

namespace vorlane {
namespace {

// Windows-1252 code points of the bytes 0x80 to 0x9F; 0 marks the five bytes without a character.
constexpr char16_t CP1252_HIGH[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The backslash is escaped too, so an escape in the output cannot be mistaken for text that was
// there.
std::string printable(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            // Room for the backslash, the x, two digits and the closing null.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

}  // namespace

std::string force_decode(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);

    std::string out;
    bool cp1252_ok = true;
    for (unsigned char c : bytes) {
        // Outside 0x80 to 0x9F a Windows-1252 byte equals its code point, so only that range needs
        // the table.
        if (c < 0x80 || c >= 0xA0) {
            append_utf8(out, c);
        } else if (CP1252_HIGH[c - 0x80] != 0) {
            append_utf8(out, CP1252_HIGH[c - 0x80]);
        } else {
            cp1252_ok = false;
            break;
        }
    }
    if (cp1252_ok) return out;

    Message() << "cannot decode string: " << printable(bytes);
    out.clear();
    // The half-built text was dropped above; here valid sequences survive and each byte that fits
    // none becomes one U+FFFD.
    for (size_t i = 0; i < bytes.size();) append_utf8(out, next_code_point(bytes, i).value_or(0xFFFD));
    return out;
}

std::string new_uuid4() {
    uuid_t uuid;
    {
        // The library mixes a state of its own into every id; threads take turns.
        static std::mutex one_at_a_time;
        const std::lock_guard lock(one_at_a_time);
        uuid_generate_random(uuid);
    }
    // 36 characters and the closing null.
    char text[37];
    uuid_unparse_lower(uuid, text);
    return text;
}

}  // namespace vorlane
