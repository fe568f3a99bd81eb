#include "exif/exif_write.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include <sys/stat.h>

#include <exiv2/exiv2.hpp>

#include "base/coordinates.hpp"
#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/number.hpp"
#include "base/staged_files.hpp"
#include "exif/exif_structure.hpp"
#include "exif/exiv2_compat.hpp"
#include "exif/jpeg_exif.hpp"

namespace vorlane {
namespace {

std::uint32_t rational_part(double value, const char* what) {
    if (!(value >= 0.0 && value <= std::numeric_limits<std::uint32_t>::max()))
        throw std::invalid_argument(std::string(what) + " does not fit into an EXIF rational");
    return static_cast<std::uint32_t>(value);
}

Exiv2::URationalValue rationals(std::initializer_list<Rational> values) {
    Exiv2::URationalValue value;
    for (const Rational& r : values)
        value.value_.emplace_back(rational_part(static_cast<double>(r.numerator), "a value"),
                                  rational_part(static_cast<double>(r.denominator), "a precision"));
    return value;
}

Exiv2::AsciiValue ascii(const std::string& text) {
    Exiv2::AsciiValue value;
    value.read(text);  // adds the terminating NUL
    return value;
}

// Tags the encoder leaves out of a JPEG's EXIF data on purpose: the image data holds what they describe.
const std::set<std::string> NOT_RECORDED_IN_JPEG = {"Exif.Image.PhotometricInterpretation",
                                                    "Exif.Image.StripOffsets",
                                                    "Exif.Image.RowsPerStrip",
                                                    "Exif.Image.StripByteCounts",
                                                    "Exif.Image.JPEGInterchangeFormat",
                                                    "Exif.Image.JPEGInterchangeFormatLength",
                                                    "Exif.Image.SubIFDs"};

}  // namespace

struct ExifEdit::Metadata {
    Exiv2::ExifData data;
    bool is_jpeg = false;
    // A JPEG stays open from its load to its writing, which copies its image data from this one open.
    std::optional<OpenFile> source;
    ImageFileStart start;    // of a JPEG
    std::string exif_block;  // the JPEG's EXIF data as loaded, for updating it in place
    Exiv2::ByteOrder byte_order = Exiv2::littleEndian;

    // Fills the record from the image file; throws what the file reading and the library throw.
    void load(const std::string& filename);

    // Tags are compared by number and directory: the same as comparing their keys, without building the
    // key text of every tag.
    static bool same_tag(const Exiv2::Exifdatum& datum, const Exiv2::ExifKey& key) {
        return datum.tag() == key.tag() && datum.ifdId() == key.ifdId();
    }

    void set(std::uint16_t tag, const char* group, const Exiv2::Value& value) {
        if (std::string_view(group) == "GPSInfo") add_gps_version();
        const Exiv2::ExifKey key(tag, group);
        auto it =
            std::find_if(data.begin(), data.end(), [&](const Exiv2::Exifdatum& d) { return same_tag(d, key); });
        if (it == data.end()) {
            data.add(key, &value);
            return;
        }
        it->setValue(&value);
        for (auto other = std::next(it); other != data.end();)  // a tag appears once
            other = same_tag(*other, key) ? data.erase(other) : std::next(other);
    }

    // By number and group name: the library has no key for some tags in some directories.
    bool has(std::uint16_t tag, std::string_view group) const {
        return std::any_of(data.begin(), data.end(),
                           [&](const Exiv2::Exifdatum& d) { return d.tag() == tag && d.groupName() == group; });
    }

    void erase(std::uint16_t tag, const char* group) {
        const Exiv2::ExifKey key(tag, group);
        for (auto it = data.begin(); it != data.end();) it = same_tag(*it, key) ? data.erase(it) : std::next(it);
    }

    // Makes the sub-seconds that readers add to DateTimeOriginal those of the time written: readers take
    // SubSecTimeOriginal, else SubSecTimeDigitized or SubSecTime, some from the first directory too. An
    // image without any keeps without.
    void set_sub_seconds_original(int milliseconds) {
        constexpr std::uint16_t SUB_SEC_TIME = 0x9290, ORIGINAL = 0x9291, DIGITIZED = 0x9292;
        bool any = false;
        for (const char* group : {"Image", "Photo"})
            for (const std::uint16_t tag : {SUB_SEC_TIME, ORIGINAL, DIGITIZED}) any = any || has(tag, group);
        if (!any) return;
        char digits[4];
        std::snprintf(digits, sizeof digits, "%03d", milliseconds);
        set(ORIGINAL, "Photo", ascii(digits));
        if (has(ORIGINAL, "Image")) set(ORIGINAL, "Image", ascii(digits));
    }

    // A GPS directory starts with its version, 2.3.0.0, as the EXIF standard requires.
    void add_gps_version() {
        const ExifDirectoryId gps_directory = Exiv2::ExifKey(0x0000, "GPSInfo").ifdId();
        const bool has_gps_directory = std::any_of(
            data.begin(), data.end(), [&](const Exiv2::Exifdatum& d) { return d.ifdId() == gps_directory; });
        if (has_gps_directory) return;
        Exiv2::DataValue version(Exiv2::unsignedByte);
        const Exiv2::byte numbers[] = {2, 3, 0, 0};
        version.read(numbers, sizeof numbers, Exiv2::littleEndian);
        data.add(Exiv2::ExifKey(0x0000, "GPSInfo"), &version);
    }

    // The EXIF data encoded for a JPEG APP1 segment, updated in place where the layout allows.
    std::string encode_for_jpeg() {
        if (data.empty()) return exif_block;
        std::string block = exif_block;
        Exiv2::Blob blob;
        // The encoder drops the primary directory's PhotometricInterpretation from a JPEG's data, though
        // cameras write it there and other readers show it. It drops one copy: a second one is written.
        const Exiv2::ExifKey photometric("Exif.Image.PhotometricInterpretation");
        const auto found = data.findKey(photometric);
        const bool second_copy = found != data.end();
        if (second_copy) data.add(photometric, &found->value());
        // The check for dropped entries compares the block with the data: an encoder that erases what it
        // drops is given a copy.
        std::optional<Exiv2::ExifData> copy;
        Exiv2::ExifData& encoded = EXIF_ENCODER_ERASES_DROPPED ? copy.emplace(data) : data;
        Exiv2::WriteMethod method;
        try {
            method = Exiv2::ExifParser::encode(blob, reinterpret_cast<const Exiv2::byte*>(block.data()),
                                               static_cast<uint32_t>(block.size()), byte_order, encoded);
        } catch (...) {
            if (second_copy) remove_last_copy(photometric);
            throw;
        }
        if (second_copy) remove_last_copy(photometric);
        if (method == Exiv2::wmNonIntrusive) return block;
        return std::string(blob.begin(), blob.end());
    }

    void remove_last_copy(const Exiv2::ExifKey& key) {
        for (auto it = data.end(); it != data.begin();) {
            --it;
            if (same_tag(*it, key)) {
                data.erase(it);
                return;
            }
        }
    }

    // The encoder fits the data into one JPEG segment by dropping large tags when it must; a tag lost
    // that way is an error here, not a silent change of the image.
    void check_nothing_dropped(const std::string& block) const {
        static const std::map<ExifDirectoryId, ExifDirectory> kept_directories = {
            {Exiv2::ExifKey(0, "Image").ifdId(), ExifDirectory::Primary},
            {Exiv2::ExifKey(0, "Photo").ifdId(), ExifDirectory::Exif},
            {Exiv2::ExifKey(0, "GPSInfo").ifdId(), ExifDirectory::Gps},
            {Exiv2::ExifKey(0, "Iop").ifdId(), ExifDirectory::Interoperability},
            {Exiv2::ExifKey(0, "Thumbnail").ifdId(), ExifDirectory::Thumbnail}};
        // The written entries are read from the data's structure, not decoded: that is most of the cost.
        // Data whose structure cannot be walked is decoded by the library instead.
        const auto walked = exif_entries(block);
        std::set<std::string> decoded;
        if (!walked) {
            Exiv2::ExifData written;
            Exiv2::ExifParser::decode(written, reinterpret_cast<const Exiv2::byte*>(block.data()),
                                      static_cast<uint32_t>(block.size()));
            for (const Exiv2::Exifdatum& datum : written) decoded.insert(datum.key());
        }
        for (const Exiv2::Exifdatum& datum : data) {
            const auto directory = kept_directories.find(datum.ifdId());
            if (directory == kept_directories.end() || datum.size() == 0) continue;
            const bool written =
                walked ? walked->count({directory->second, datum.tag()}) > 0 : decoded.count(datum.key()) > 0;
            if (written || NOT_RECORDED_IN_JPEG.count(datum.key())) continue;
            throw std::runtime_error("the EXIF data does not fit into a JPEG segment without dropping " +
                                     datum.key());
        }
    }

    // Some files carry a thumbnail directory whose thumbnail is empty; encoders may refuse it.
    bool drop_empty_thumbnail() {
        const bool has_thumbnail_directory = std::any_of(
            data.begin(), data.end(), [](const Exiv2::Exifdatum& d) { return d.groupName() == "Thumbnail"; });
        if (!has_thumbnail_directory || !exif_buffer_bytes(Exiv2::ExifThumbC(data).copy()).empty()) return false;
        Exiv2::ExifThumb(data).erase();
        for (auto it = data.begin(); it != data.end();)
            it = it->groupName() == "Thumbnail" ? data.erase(it) : std::next(it);
        return true;
    }
};

void ExifEdit::Metadata::load(const std::string& filename) {
    source.emplace(filename);
    start = read_image_file_start(*source);
    is_jpeg = start.is_jpeg;
    if (!is_jpeg) {
        source.reset();  // other formats are read again whole when they are written
        start = {};
    }
    if (is_jpeg) {
        const std::string_view block = jpeg_exif_data(start.bytes, start.header);
        if (block.empty()) return;
        // Unreadable entries are left out of what is written back: they carry no value, and other
        // readers stop reading a directory at an entry of unknown type.
        const std::string tiff = readable_exif(block).tiff;
        byte_order = Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(tiff.data()),
                                               static_cast<uint32_t>(tiff.size()));
        if (byte_order == Exiv2::invalidByteOrder) throw std::runtime_error("the EXIF data cannot be decoded");
        exif_block = std::string(tiff);
    } else {
        auto image = Exiv2::ImageFactory::open(filename);
        if (image->checkMode(Exiv2::mdExif) != Exiv2::amReadWrite)
            throw std::runtime_error("EXIF data cannot be written into this kind of image");
        image->readMetadata();
        data = image->exifData();
        if (image->byteOrder() != Exiv2::invalidByteOrder) byte_order = image->byteOrder();
    }
}

ExifEdit::ExifEdit(const std::string& filename) : filename_(filename), metadata_(std::make_unique<Metadata>()) {
    mute_exif_library();
    // Every failure of the file or of the library, whatever its type, is this file's EXIF error.
    try {
        metadata_->load(filename);
    } catch (const std::exception& error) {
        throw ExifError("cannot load the EXIF data of " + filename + ": " + error.what());
    }
}

ExifEdit::~ExifEdit() = default;

void ExifEdit::add_image_description(const Json& data) {
    metadata_->set(0x010E, "Image", ascii(json_line_text(data)));
}

void ExifEdit::add_orientation(int orientation) {
    if (orientation < 1 || orientation > 8) {
        print_error("Error value for orientation, value must be in range(1,9), setting to default 1");
        orientation = 1;
    }
    Exiv2::UShortValue value;
    value.value_.push_back(static_cast<std::uint16_t>(orientation));
    metadata_->set(0x0112, "Image", value);
}

void ExifEdit::add_date_time_original(const DateTime& date_time, const std::string& time_format) {
    std::string text;
    try {
        text = date_time.strftime(time_format);
    } catch (const std::invalid_argument& error) {
        print_error(std::string("Error writing DateTimeOriginal, due to ") + error.what());
        return;
    }
    text.resize(text.size() >= 3 ? text.size() - 3 : 0);
    metadata_->set(0x9003, "Photo", ascii(text));
    // Sub-seconds left as they were would be read on top of the new time: 10:00:01.000 and 500 is 10:00:01.5.
    metadata_->set_sub_seconds_original(date_time.microsecond() / 1000);
}

void ExifEdit::remove_offset_time_original() { metadata_->erase(0x9011, "Photo"); }

void ExifEdit::add_lat_lon(double lat, double lon, std::int64_t precision) {
    if (!std::isfinite(lat) || !std::isfinite(lon))
        throw std::invalid_argument("the position " + format_double(lat) + ", " + format_double(lon) +
                                    " is not a number");
    const auto latitude = decimal_to_dms(std::abs(lat), precision);
    const auto longitude = decimal_to_dms(std::abs(lon), precision);
    metadata_->set(0x0001, "GPSInfo", ascii(lat > 0 ? "N" : "S"));
    metadata_->set(0x0002, "GPSInfo", rationals({latitude[0], latitude[1], latitude[2]}));
    metadata_->set(0x0003, "GPSInfo", ascii(lon > 0 ? "E" : "W"));
    metadata_->set(0x0004, "GPSInfo", rationals({longitude[0], longitude[1], longitude[2]}));
}

void ExifEdit::add_image_history(const Json& data) {
    metadata_->set(0x9213, "Image", ascii(json_line_text(data)));
}

void ExifEdit::add_altitude(double altitude, std::int64_t precision) {
    const auto scaled = std::floor(std::abs(altitude) * static_cast<double>(precision));
    const auto value = rationals({{static_cast<std::int64_t>(rational_part(scaled, "the altitude")), precision}});
    Exiv2::DataValue reference(Exiv2::unsignedByte);
    const Exiv2::byte below_sea_level = altitude > 0 ? 0 : 1;
    reference.read(&below_sea_level, 1, Exiv2::littleEndian);
    metadata_->set(0x0005, "GPSInfo", reference);
    metadata_->set(0x0006, "GPSInfo", value);
}

void ExifEdit::add_direction(double direction, const std::string& ref, std::int64_t precision) {
    double scaled = std::floor(floor_mod(direction, 360.0) * static_cast<double>(precision));
    // A direction a hair below 0 comes out of the remainder as exactly 360.0: a full turn is 0.
    if (scaled >= 360.0 * static_cast<double>(precision)) scaled = 0.0;
    const auto value = rationals({{static_cast<std::int64_t>(rational_part(scaled, "the direction")), precision}});
    metadata_->set(0x0010, "GPSInfo", ascii(ref));
    metadata_->set(0x0011, "GPSInfo", value);
}

void ExifEdit::write(const std::optional<std::string>& filename) { save(filename, nullptr); }

StagedFile ExifEdit::stage(const std::optional<std::string>& filename) {
    StagedFile staged;
    save(filename, &staged);
    return staged;
}

StagedFile ExifEdit::stage_unwrapped(const std::string& target) {
    // A file nobody may write was protected by its owner; replacing it would go around that.
    unsigned permissions = 0;
    const std::optional<FileIdentity> existing = identity_of(target, &permissions);
    if (existing && (permissions & 0222) == 0) throw std::runtime_error(target + " is read-only");
    if (metadata_->is_jpeg) {
        // The new file is made of one open file's bytes, whatever another program puts at the path meanwhile,
        // and it replaces only that file (commit_staged_files): the open the image was loaded from while
        // the path still names that file as it was, else the file as it is now (the last writer wins).
        const OpenFile* source = &*metadata_->source;
        const ImageFileStart* start = &metadata_->start;
        std::optional<OpenFile> reopened;
        ImageFileStart restarted;
        if (target != filename_ || existing != source->identity() || permissions != source->permissions()) {
            reopened.emplace(filename_);
            restarted = read_image_file_start(*reopened);
            if (!restarted.is_jpeg) throw std::runtime_error("the file is no longer a JPEG");
            source = &*reopened;
            start = &restarted;
        }
        std::string block;
        try {
            block = metadata_->encode_for_jpeg();
        } catch (const std::exception&) {
            if (!metadata_->drop_empty_thumbnail()) throw;
            block = metadata_->encode_for_jpeg();
        }
        if (!block.empty()) metadata_->check_nothing_dropped(block);
        // The header is rebuilt around the new EXIF segment, and the compressed image data after it is
        // copied as it is.
        const std::string head =
            block.empty() ? start->bytes : replace_jpeg_exif(start->bytes, start->header, block);
        return stage_file(target, head, *source, start->header.scan_offset);
    }
    // Other formats keep their metadata in the file structure: let the library rewrite it in memory. The
    // file is read again, through one open, for the same reason.
    const OpenFile source(filename_);
    const std::string bytes = read_file(source);
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                           static_cast<long>(bytes.size()));
    image->readMetadata();
    image->setExifData(metadata_->data);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    if (io.open() != 0) throw std::runtime_error("cannot read the rewritten image");
    const Exiv2::DataBuf written = io.read(static_cast<long>(io.size()));
    io.close();
    StagedFile staged = stage_file(target, exif_buffer_bytes(written));
    if (target == filename_) staged.replaces = source.identity();
    return staged;
}

void ExifEdit::save(const std::optional<std::string>& filename, StagedFile* staged) {
    const std::string target = filename.value_or(filename_);
    try {
        StagedFile made = stage_unwrapped(target);
        if (staged != nullptr) {
            *staged = std::move(made);
            return;
        }
        // Alone, the file is made durable and put in place at once; its folder is flushed with the next
        // flush of the file system, as the photos' folders always were.
        const std::string error = commit_staged_files({made}, FolderFlush::None).front();
        if (!error.empty()) throw std::runtime_error(error);
    } catch (const std::exception& error) {
        throw exif_write_error(filename_, target, error.what());
    }
}

ExifError exif_write_error(const std::string& image, const std::string& target, const std::string& error) {
    return ExifError("cannot write the EXIF data of " + image +
                     (target == image ? std::string() : " to " + target) + ": " + error);
}

}  // namespace vorlane
