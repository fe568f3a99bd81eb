#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "exif/exif_read.hpp"

namespace vorlane {

// The EXIF data of a list of images, read ahead of a loop that takes the images in order: a window of
// images at a time is read on every core, so the loop itself (and what it prints) stays in the order
// of the list.
class ExifReadAhead {
public:
    explicit ExifReadAhead(const std::vector<std::string>& images);

    // The EXIF data of images[i], or null when it cannot be read (ExifRead threw). Indexes must be taken
    // in increasing order; the data of earlier windows is gone.
    const ExifRead* at(std::size_t i);

private:
    const std::vector<std::string>& images_;
    std::size_t window_start_ = 0;
    std::vector<std::optional<ExifRead>> window_;
};

}  // namespace vorlane
