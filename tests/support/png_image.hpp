#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlane::test {

// An 8-bit RGB or RGBA PNG (as a browser's screenshot is), decoded to RGB pixels. Throws
// std::runtime_error for any other kind of PNG or a damaged file.
class PngImage {
public:
    explicit PngImage(const std::string& path);
    int width() const { return width_; }
    int height() const { return height_; }
    // The pixel at (x, y), from the top left; throws std::out_of_range outside the image.
    std::array<std::uint8_t, 3> pixel(int x, int y) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> rgb_;
};

}  // namespace vorlane::test
