/*
 * Decodes and encodes UTF-8 one code point at a time, and brings JSON text in wider encodings to
 * UTF-8. The strict decoder next_code_point also serves as the validity check of is_valid_utf8.
 * json_bytes_as_utf8 settles the unit size and byte order from the first bytes, reads the units
 * into code points, and writes them through append_utf8.
 */
#include "base/utf8.hpp"

#include <stdexcept>

namespace vorlane {

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // Read without a check: the caller must keep i below text.size().
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t cp = 0;
    // The bytes 0xC0 and 0xC1 could only start overlong forms, and those from 0xF5 on only values
    // above U+10FFFF, so no branch takes them.
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        ++i;
        return std::nullopt;
    }
    if (i + length > text.size()) {
        ++i;
        return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong two-byte forms are already ruled out by the lead byte. E0 9F BF, for example,
    // decodes to 0x7FF, which is below 0x800 and so refused.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += length;
    return cp;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (!next_code_point(bytes, i)) return false;
    }
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string json_bytes_as_utf8(const std::string& bytes) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    int unit = 1;
    bool big_endian = false;
    size_t skip = 0;
    // The four-byte marks are tested first, because the little-endian UTF-32 mark FF FE 00 00
    // begins with the UTF-16 mark FF FE.
    if (bytes.size() >= 4 && b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) {
        unit = 4, big_endian = true, skip = 4;
    } else if (bytes.size() >= 4 && b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) {
        unit = 4, skip = 4;
    } else if (bytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
        unit = 2, big_endian = true, skip = 2;
    } else if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
        unit = 2, skip = 2;
    } else if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
        return bytes.substr(3);
    } else if (bytes.size() >= 4) {
        // Without a mark the zero bytes around an ASCII first character decide: 00 7B is
        // big-endian UTF-16, 00 00 00 7B big-endian UTF-32.
        if (b(0) == 0) {
            unit = b(1) != 0 ? 2 : 4, big_endian = true;
        } else if (b(1) == 0) {
            // 7B 00 22 00 is little-endian UTF-16, while 7B 00 00 00 is little-endian UTF-32.
            unit = b(2) != 0 || b(3) != 0 ? 2 : 4;
        }
    } else if (bytes.size() == 2) {
        if (b(0) == 0)
            unit = 2, big_endian = true;
        else if (b(1) == 0)
            unit = 2;
    }
    if (unit == 1) return bytes;

    std::u32string code_points;
    for (size_t i = skip; i + unit <= bytes.size(); i += unit) {
        char32_t v = 0;
        for (int k = 0; k < unit; ++k) {
            const char32_t byte = b(i + (big_endian ? k : unit - 1 - k));
            v = (v << 8) | byte;
        }
        code_points.push_back(v);
    }
    std::string out;
    for (size_t i = 0; i < code_points.size(); ++i) {
        char32_t cp = code_points[i];
        if (unit == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < code_points.size() &&
            code_points[i + 1] >= 0xDC00 && code_points[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (code_points[++i] - 0xDC00);
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throw std::runtime_error("invalid JSON encoding");
        append_utf8(out, cp);
    }
    return out;
}

}  // namespace vorlane
