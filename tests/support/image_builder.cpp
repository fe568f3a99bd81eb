/*
 * Makes JPEG inputs for tests in two ways. The free functions splice hand-made TIFF bytes into a
 * tiny embedded JPEG, which allows invalid structures. ImageBuilder instead collects tags through
 * chained setters and has Exiv2 encode them in write(). Nothing is checked or written before
 * write(), so a bad key, type or value shows up there and not in the setter.
 */
#include "support/image_builder.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <exiv2/exiv2.hpp>

namespace vorlane::test {
namespace {

// Made with ffmpeg (-f lavfi -i color=c=0x808080:s=16x16 -pix_fmt yuvj420p), its comment segment removed.
const char TINY_JPEG[] =
    "\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x02\x00\x00\x01\x00\x01\x00\x00\xFF\xDB\x00\x43\x00"
    "\x08\x04\x04\x04\x04\x04\x05\x05\x05\x05\x05\x05\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06"
    "\x07\x07\x07\x08\x08\x08\x07\x07\x07\x06\x06\x07\x07\x08\x08\x08\x08\x09\x09\x09\x08\x08\x08\x08\x09"
    "\x09\x0A\x0A\x0A\x0C\x0C\x0B\x0B\x0E\x0E\x0E\x11\x11\x14\xFF\xC4\x00\x4A\x00\x01\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x10\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x11\x01\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xC0\x00\x11\x08\x00\x10\x00\x10\x03"
    "\x01\x22\x00\x02\x11\x00\x03\x11\x00\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00\x00\x0F"
    "\xFF\xD9";

// Degrees, minutes and seconds to the thousandth of a second, in Exiv2's notation.
std::string dms(double value) {
    // The sign is dropped because the hemisphere goes into a separate reference tag.
    value = std::abs(value);
    const int degrees = static_cast<int>(value);
    const int minutes = static_cast<int>((value - degrees) * 60);
    // Degrees and minutes are cut off and the rest is rounded: 47.5125 gives 47, 30 and 45000,
    // written "47/1 30/1 45000/1000".
    const long thousandths = std::lround((value - degrees - minutes / 60.0) * 3600 * 1000);
    return std::to_string(degrees) + "/1 " + std::to_string(minutes) + "/1 " + std::to_string(thousandths) +
           "/1000";
}

std::string hundredths(double value) { return std::to_string(std::lround(value * 100)) + "/100"; }

}  // namespace

// The explicit length keeps the zero bytes inside the data and leaves out the literal's final NUL.
std::string tiny_jpeg() { return std::string(TINY_JPEG, sizeof TINY_JPEG - 1); }

std::string jpeg_with_exif(const std::string& tiff) {
    const std::string jpeg = tiny_jpeg();
    // Counts the length field itself, the signature and the TIFF data, but not the marker. A
    // 46-byte structure gives 54, stored as 00 36. Two bytes are written, so the total must not
    // exceed 65535.
    const size_t length = 2 + 6 + tiff.size();
    std::string segment = "\xFF\xE1";
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    segment += std::string("Exif\0\0", 6) + tiff;
    // The segment goes right after the two-byte start marker, ahead of the JFIF segment.
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// The layout is fixed whatever the arguments say: header 8 bytes, directory 2 + 12 + 4, then the
// text at 8 + 18 = 26. The offsets are just written into their fields, so other values give a
// structure that points to the wrong place.
std::string tiff_with_description(std::uint32_t ifd_offset, std::uint32_t value_offset) {
    std::string tiff("II*\0", 4);
    auto u16 = [&](std::uint16_t v) {
        tiff += static_cast<char>(v & 0xFF);
        tiff += static_cast<char>(v >> 8);
    };
    // Low half first, to match the "II" byte order.
    auto u32 = [&](std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v & 0xFFFF));
        u16(static_cast<std::uint16_t>(v >> 16));
    };
    u32(ifd_offset);
    u16(1);  // one entry: ImageDescription, ASCII, 20 bytes
    u16(0x010E);
    u16(2);
    u32(20);
    u32(value_offset);
    u32(0);  // no next directory
    tiff += "twenty bytes of text";
    return tiff;
}

std::vector<std::pair<std::string, std::string>> broken_jpegs() {
    const std::string jpeg = tiny_jpeg();
    const std::string good = jpeg_with_exif(tiff_with_description(8, 26));
    // The cuts and edits are chosen by offset. In the good file the TIFF data starts at byte 12,
    // so 30 bytes end inside its directory entry, while 100 bytes of the plain JPEG end inside the
    // Huffman table segment. Replacing TIFF byte 8 turns the entry count from 1 into 64, which
    // needs 768 bytes of entries in a 46-byte structure. The zero length is impossible because a
    // segment length includes its own two bytes.
    return {
        {"empty.jpg", ""},
        {"garbage.jpg", "this is not an image at all, only some text with a .jpg name"},
        {"soi_only.jpg", jpeg.substr(0, 2)},
        {"truncated_in_exif.jpg", good.substr(0, 30)},
        {"truncated_before_scan.jpg", jpeg.substr(0, 100)},
        {"ifd_outside.jpg", jpeg_with_exif(tiff_with_description(4000, 26))},
        {"ifd0_runs_past_end.jpg", jpeg_with_exif(tiff_with_description(8, 26).replace(8, 1, "\x40"))},
        {"bad_tiff_header.jpg", jpeg_with_exif(std::string("XX*\0\x08\0\0\0", 8))},
        {"zero_length_segment.jpg", jpeg.substr(0, 2) + std::string("\xFF\xE1\x00\x00", 4) + jpeg.substr(2)},
        {"no_marker.jpg", jpeg.substr(0, 2) + "\x12\x34" + jpeg.substr(2)},
    };
}

ImageBuilder& ImageBuilder::capture_time(const std::string& text) {
    return tag("Exif.Photo.DateTimeOriginal", text);
}
ImageBuilder& ImageBuilder::subsec(const std::string& text) { return tag("Exif.Photo.SubSecTimeOriginal", text); }

ImageBuilder& ImageBuilder::position(double lat, double lon) {
    // Zero counts as north, and as east below.
    tag("Exif.GPSInfo.GPSLatitudeRef", lat >= 0 ? "N" : "S");
    tag("Exif.GPSInfo.GPSLatitude", dms(lat));
    tag("Exif.GPSInfo.GPSLongitudeRef", lon >= 0 ? "E" : "W");
    return tag("Exif.GPSInfo.GPSLongitude", dms(lon));
}

ImageBuilder& ImageBuilder::altitude(double metres) {
    // EXIF altitude is unsigned, so the reference carries the sign: 0 is above sea level, 1 below.
    // -12.5 becomes "1" and "1250/100".
    tag("Exif.GPSInfo.GPSAltitudeRef", metres >= 0 ? "0" : "1", "Byte");
    return tag("Exif.GPSInfo.GPSAltitude", hundredths(std::abs(metres)));
}

ImageBuilder& ImageBuilder::direction(double degrees) {
    // "T" means relative to true north.
    tag("Exif.GPSInfo.GPSImgDirectionRef", "T");
    return tag("Exif.GPSInfo.GPSImgDirection", hundredths(degrees));
}

ImageBuilder& ImageBuilder::make(const std::string& text) { return tag("Exif.Image.Make", text); }
ImageBuilder& ImageBuilder::model(const std::string& text) { return tag("Exif.Image.Model", text); }
ImageBuilder& ImageBuilder::orientation(int value) { return tag("Exif.Image.Orientation", std::to_string(value)); }
ImageBuilder& ImageBuilder::image_description(const std::string& text) {
    return tag("Exif.Image.ImageDescription", text);
}
ImageBuilder& ImageBuilder::image_history(const std::string& text) {
    // The tag is given by number, with its type named instead of left to Exiv2's default.
    return tag("Exif.Image.0x9213", text, "Ascii");
}

ImageBuilder& ImageBuilder::tag(const std::string& key, const std::string& value, const std::string& type) {
    tags_.push_back({key, value, type});
    return *this;
}

void ImageBuilder::write(const std::string& path) const {
    {
        // The inner block closes the stream, so the bytes are in the file before Exiv2 opens it by
        // path. If a tag is rejected later, this plain JPEG stays behind.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << tiny_jpeg();
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    if (tags_.empty()) return;
    Exiv2::ExifData data;
    for (const Tag& tag : tags_) {
        const Exiv2::ExifKey key(tag.key);
        // An empty type name selects Exiv2's usual type for the key.
        const Exiv2::TypeId type = tag.type.empty() ? key.defaultTypeId() : Exiv2::TypeInfo::typeId(tag.type);
        if (type == Exiv2::invalidTypeId) throw std::invalid_argument("unknown EXIF type " + tag.type);
        auto value = Exiv2::Value::create(type);
        if (value->read(tag.value) != 0) throw std::invalid_argument("bad value " + tag.value + " for " + tag.key);
        // A later tag with the same key replaces the earlier one, so orientation(1).orientation(6)
        // stores 6; add() alone would leave two entries.
        auto existing = data.findKey(key);
        if (existing != data.end())
            existing->setValue(value.get());
        else
            data.add(key, value.get());
    }
    auto image = Exiv2::ImageFactory::open(path);
    // This changes the image in memory; writeMetadata() updates the file.
    image->setExifData(data);
    image->writeMetadata();
}

}  // namespace vorlane::test
