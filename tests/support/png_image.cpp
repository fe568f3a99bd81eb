/*
 * Decodes a PNG file into a flat array of RGB bytes that pixel() indexes. The constructor does all
 * the work in one pass: it walks the chunks, joins the compressed data, inflates it, undoes the
 * row filters and drops any alpha. A failure on the way throws, so an object that exists holds a
 * complete image.
 */
#include "support/png_image.hpp"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vorlane::test {
namespace {

// Each byte passes through unsigned char first, since a negative char would spread its sign over
// the higher bits. The bytes 00 00 01 2C give 300.
std::uint32_t big_endian(const std::string& data, std::size_t at) {
    if (at + 4 > data.size()) throw std::runtime_error("PNG: truncated");
    return (std::uint32_t{static_cast<unsigned char>(data[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(data[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(data[at + 2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(data[at + 3])};
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For a = 50, b = 60, c =
// 40 the estimate is 70 and the distances are 20, 10 and 30, so the result is 60. The arithmetic
// is in int because the estimate can leave the byte range.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace

PngImage::PngImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 8 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        throw std::runtime_error("not a PNG: " + path);
    std::string compressed;
    int channels = 0;
    for (std::size_t at = 8; at + 8 <= data.size();) {
        const std::uint32_t length = big_endian(data, at);
        const std::string type = data.substr(at + 4, 4);
        // The 12 covers the length, type and checksum fields of 4 bytes each. A chunk at 8 with a
        // 13-byte body is followed by the next one at 33.
        if (at + 12 + length > data.size()) throw std::runtime_error("PNG: truncated chunk " + type);
        const std::string body = data.substr(at + 8, length);
        if (type == "IHDR") {
            width_ = static_cast<int>(big_endian(body, 0));
            height_ = static_cast<int>(big_endian(body, 4));
            const int depth = static_cast<unsigned char>(body.at(8)),
                      colour = static_cast<unsigned char>(body.at(9));
            const int interlace = static_cast<unsigned char>(body.at(12));
            if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0)
                throw std::runtime_error("PNG: only 8-bit RGB or RGBA without interlacing is read");
            channels = colour == 2 ? 3 : 4;
        } else if (type == "IDAT") {
            // The image data is one zlib stream that may be split over several chunks, so it is
            // joined before being inflated.
            compressed += body;
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    // A channel count of 0 means that no IHDR chunk was met.
    if (channels == 0) throw std::runtime_error("PNG: no header");
    const std::size_t stride = static_cast<std::size_t>(width_) * channels;
    // Each row has a filter byte in front: an RGB image 2 wide and 3 high has a stride of 6 and
    // needs 21 bytes. The inflated size must match exactly.
    std::vector<std::uint8_t> raw((stride + 1) * static_cast<std::size_t>(height_));
    uLongf raw_size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(compressed.data()),
                   static_cast<uLong>(compressed.size())) != Z_OK ||
        raw_size != raw.size())
        throw std::runtime_error("PNG: damaged image data");

    // Undo each row's filter in place; the bytes before a row or a pixel count as zero.
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height_));
    // Rows go from top to bottom and bytes from left to right, because the predictions read bytes
    // that are already decoded.
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* in_row = &raw[y * (stride + 1) + 1];
        std::uint8_t* row = &pixels[y * stride];
        const std::uint8_t* above = y > 0 ? &pixels[(y - 1) * stride] : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // The left neighbour is the same channel of the previous pixel, so it lies 3 or 4
            // bytes back rather than 1.
            const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
            const int b = above ? above[i] : 0;
            const int c = above && i >= static_cast<std::size_t>(channels) ? above[i - channels] : 0;
            int predicted = 0;
            switch (filter) {
                case 0: predicted = 0; break;
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: predicted = paeth(a, b, c); break;
                default: throw std::runtime_error("PNG: unknown filter");
            }
            // The sum wraps modulo 256 as the format requires: 200 + 100 is stored as 44.
            row[i] = static_cast<std::uint8_t>(in_row[i] + predicted);
        }
    }
    rgb_.reserve(static_cast<std::size_t>(width_) * height_ * 3);
    // Steps by whole pixels but copies three bytes, which leaves out the alpha of RGBA images.
    for (std::size_t i = 0; i < pixels.size(); i += channels) rgb_.insert(rgb_.end(), &pixels[i], &pixels[i] + 3);
}

std::array<std::uint8_t, 3> PngImage::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("outside the image");
    // In an image 10 wide, the pixel (2, 1) starts at (10 + 2) * 3 = 36.
    const std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {rgb_[at], rgb_[at + 1], rgb_[at + 2]};
}

}  // namespace vorlane::test
