/*
 * Cuts formatted times down to milliseconds.
 */
#include "base/capture_time.hpp"

namespace vorlane {

std::string capture_time_text(const DateTime& time) {
    std::string text = time.strftime(CAPTURE_TIME_FORMAT);
    // Six-digit %f: 345678 becomes 345.
    text.resize(text.size() - 3);
    return text;
}

}  // namespace vorlane
