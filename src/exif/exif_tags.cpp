/*
 * Turns an image file into a map from full tag name to text or numbers. A JPEG takes the path of
 * its EXIF block alone: the block is cut from the file's start, stripped of unreadable entries,
 * then decoded by Exiv2; other formats are opened and parsed by the library, except Netpbm images,
 * which end early with an empty map. Both paths meet in one loop over the decoded entries, which
 * picks a directory prefix, a tag name and a value form for each. Nothing is shared between calls.
 */
#include "exif/exif_tags.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include <exiv2/exiv2.hpp>

#include "exif/exif_structure.hpp"
#include "exif/exiv2_compat.hpp"
#include "exif/jpeg_exif.hpp"

namespace vorlane {
namespace {

// Our directory names for Exiv2's groups; tags of other groups (maker notes, sub-images) are left out.
const char* directory_name(const std::string& group) {
    // The group is matched exactly, and a null result is what makes tag_map skip the entry.
    if (group == "Image") return "Image";
    if (group == "Photo") return "EXIF";
    if (group == "GPSInfo") return "GPS";
    if (group == "Iop") return "Interoperability";
    if (group == "Thumbnail") return "Thumbnail";
    return nullptr;
}

// The tags the program looks up, named by number so that the names do not depend on Exiv2's tables.
const char* known_tag_name(bool gps, std::uint16_t tag) {
    // GPS tags have their own number space, so a number alone is ambiguous: 0x0001 is a latitude
    // reference only in the GPS directory.
    if (gps) {
        switch (tag) {
            case 0x0001: return "GPSLatitudeRef";
            case 0x0002: return "GPSLatitude";
            case 0x0003: return "GPSLongitudeRef";
            case 0x0004: return "GPSLongitude";
            case 0x0005: return "GPSAltitudeRef";
            case 0x0006: return "GPSAltitude";
            case 0x0007: return "GPSTimeStamp";
            case 0x000F: return "GPSTrack";
            case 0x0011: return "GPSImgDirection";
            case 0x001D: return "GPSDate";
            default: return nullptr;
        }
    }
    switch (tag) {
        case 0x010E: return "ImageDescription";
        case 0x010F: return "Make";
        case 0x0110: return "Model";
        case 0x0112: return "Orientation";
        case 0x0132: return "DateTime";
        case 0x9003: return "DateTimeOriginal";
        case 0x9004: return "DateTimeDigitized";
        case 0x9213: return "Tag 0x9213";  // ImageHistory, looked up under its number
        case 0x9290: return "SubSecTime";
        case 0x9291: return "SubSecTimeOriginal";
        case 0x9292: return "SubSecTimeDigitized";
        case 0xA433: return "LensMake";
        case 0xA434: return "LensModel";
        default: return nullptr;
    }
}

std::string tag_name(const Exiv2::Exifdatum& datum, bool gps) {
    if (const char* known = known_tag_name(gps, datum.tag())) return known;
    std::string name = datum.tagName();
    // Exiv2 names a tag it does not know by its hexadecimal number; this gives such names one
    // spelling, so tag 0xabcd becomes "Tag 0xABCD".
    if (name.rfind("0x", 0) == 0) {
        char text[16];
        std::snprintf(text, sizeof text, "Tag 0x%04X", static_cast<unsigned>(datum.tag()));
        name = text;
    }
    return name;
}

TagValues tag_values(const Exiv2::Exifdatum& datum) {
    const Exiv2::Value& value = datum.value();
    if (datum.typeId() == Exiv2::asciiString) {
        std::string text(static_cast<size_t>(value.size()), '\0');
        if (!text.empty()) value.copy(reinterpret_cast<Exiv2::byte*>(text.data()), Exiv2::littleEndian);
        // With no NUL, find gives npos and the minimum keeps the full length; five bytes "abc"
        // plus two NULs shrink to three.
        text.resize(std::min(text.size(), text.find('\0')));
        return text;
    }
    std::vector<TagNumber> numbers;
    const long count = value.count();
    numbers.reserve(static_cast<size_t>(count));
    // The pairs are read directly because toRational returns signed 32-bit parts, which an
    // unsigned 4294967295 would not fit. Nothing is divided, so a zero denominator does no harm
    // here.
    if (const auto* unsigned_rationals = dynamic_cast<const Exiv2::URationalValue*>(&value)) {
        for (const auto& [n, d] : unsigned_rationals->value_) numbers.emplace_back(Rational{n, d});
    } else if (const auto* rationals = dynamic_cast<const Exiv2::RationalValue*>(&value)) {
        for (const auto& [n, d] : rationals->value_) numbers.emplace_back(Rational{n, d});
    } else if (datum.typeId() == Exiv2::tiffFloat || datum.typeId() == Exiv2::tiffDouble) {
        for (long i = 0; i < count; ++i) numbers.emplace_back(static_cast<double>(value.toFloat(i)));
    } else {
        // All remaining types land here, one number per component; a value without components
        // gives an empty list.
        for (long i = 0; i < count; ++i) numbers.emplace_back(exif_integer(value, static_cast<std::size_t>(i)));
    }
    return numbers;
}

TagMap tag_map(const Exiv2::ExifData& data) {
    TagMap tags;
    for (const Exiv2::Exifdatum& datum : data) {
        const std::string group = datum.groupName();
        const char* directory = directory_name(group);
        if (directory == nullptr) continue;
        if (group == "Photo" && datum.tag() == 0x927C) continue;  // MakerNote: not decoded, not needed
        // When a directory repeats a tag, the later entry replaces the earlier one.
        tags.insert_or_assign(std::string(directory) + " " + tag_name(datum, group == "GPSInfo"),
                              tag_values(datum));
    }
    return tags;
}

// Netpbm images carry no EXIF data.
bool is_netpbm(std::string_view start) {
    return start.size() >= 2 && start[0] == 'P' && start[1] >= '1' && start[1] <= '7';
}

}  // namespace

TagMap read_exif_tags(const std::string& filename, std::vector<std::string>& skipped) {
    const ImageFileStart start = read_image_file_start(filename);
    if (start.is_jpeg) {
        const std::string_view block = jpeg_exif_data(start.bytes, start.header);
        if (block.empty()) return {};
        ReadableExif readable = readable_exif(block);
        // Replaces the caller's list; the other return paths leave it untouched. Only this member
        // is moved from, so the tiff bytes used below stay valid.
        skipped = std::move(readable.skipped);
        const std::string& tiff = readable.tiff;
        Exiv2::ExifData data;
        const auto byte_order = Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(tiff.data()),
                                                          static_cast<uint32_t>(tiff.size()));
        // The decoder reports a bad header through its return value, so it must be turned into an
        // exception here.
        if (byte_order == Exiv2::invalidByteOrder) throw std::runtime_error("the EXIF data cannot be decoded");
        return tag_map(data);
    }
    // Must come before the open below, which throws for a format the library does not recognise.
    if (is_netpbm(start.bytes)) return {};
    auto image = Exiv2::ImageFactory::open(filename);
    image->readMetadata();
    return tag_map(image->exifData());
}

}  // namespace vorlane
