#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlane::test {

// The bytes of a 16x16 grey baseline JPEG (JFIF, no EXIF data).
std::string tiny_jpeg();

// The tiny JPEG with an EXIF segment holding the given TIFF structure, unchecked.
std::string jpeg_with_exif(const std::string& tiff);

// Little-endian TIFF structure with one IFD0 entry, a 20-byte ImageDescription "twenty bytes of text"
// stored at value_offset (26 when the directory is at 8); other offsets make it point elsewhere.
std::string tiff_with_description(std::uint32_t ifd_offset, std::uint32_t value_offset);

// Broken image files by name: empty, not an image, truncated, EXIF whose primary directory lies or
// runs outside itself, ...
std::vector<std::pair<std::string, std::string>> broken_jpegs();

// Makes a small JPEG carrying exactly the EXIF tags a test asks for, written by Exiv2 itself so that
// tests of our own reader and writer do not depend on our own code to make their inputs.
class ImageBuilder {
public:
    ImageBuilder& capture_time(const std::string& text);  // DateTimeOriginal, as stored: "2019:07:14 08:03:11"
    ImageBuilder& subsec(const std::string& text);        // SubSecTimeOriginal
    ImageBuilder& position(double lat, double lon);       // GPS references and degrees/minutes/seconds
    ImageBuilder& altitude(double metres);
    ImageBuilder& direction(double degrees);
    ImageBuilder& make(const std::string& text);
    ImageBuilder& model(const std::string& text);
    ImageBuilder& orientation(int value);
    ImageBuilder& image_description(const std::string& text);
    ImageBuilder& image_history(const std::string& text);
    // Any tag by its Exiv2 key, with the value in Exiv2's text notation ("47/1 30/1 0/1"), of the
    // tag's usual type or of the named one ("Ascii", "Short", "Rational", "Undefined", ...).
    ImageBuilder& tag(const std::string& key, const std::string& value, const std::string& type = "");

    // Writes the JPEG; with no tags set it has no EXIF data at all.
    void write(const std::string& path) const;

private:
    struct Tag {
        std::string key;
        std::string value;
        std::string type;
    };
    std::vector<Tag> tags_;
};

}  // namespace vorlane::test
