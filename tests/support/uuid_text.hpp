#pragma once

#include <cstddef>
#include <string>

namespace vorlane::test {

// Whether the text is the canonical lower-case form of a random UUID:
// xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx.
inline bool is_uuid4(const std::string& text) {
    if (text.size() != 36 || text[14] != '4' || std::string("89ab").find(text[19]) == std::string::npos)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : std::string("0123456789abcdef").find(text[i]) == std::string::npos)
            return false;
    }
    return true;
}

}  // namespace vorlane::test
