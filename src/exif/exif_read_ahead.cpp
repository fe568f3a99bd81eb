#include "exif/exif_read_ahead.hpp"

#include <algorithm>
#include <stdexcept>

#include "base/parallel_for.hpp"

namespace vorlane {
namespace {

// Enough images to keep both cores busy between two windows, few enough to keep memory small.
constexpr std::size_t WINDOW = 64;

}  // namespace

ExifReadAhead::ExifReadAhead(const std::vector<std::string>& images) : images_(images) {}

const ExifRead* ExifReadAhead::at(std::size_t i) {
    if (i < window_start_) throw std::logic_error("EXIF data read ahead is taken in order");
    if (i >= window_start_ + window_.size()) {
        window_start_ = i;
        window_.clear();
        window_.resize(std::min(WINDOW, images_.size() - i));
        parallel_for(window_.size(), core_count(), [&](std::size_t k) {
            try {
                window_[k].emplace(images_[window_start_ + k]);
            } catch (const ExifError&) {
                // left absent: the loop reports the image as unreadable
            }
        });
    }
    const std::optional<ExifRead>& exif = window_[i - window_start_];
    return exif ? &*exif : nullptr;
}

}  // namespace vorlane
