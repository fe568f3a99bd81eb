#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane {

class OpenFile;

// One marker segment of a JPEG file: where its 0xFF byte is and its size with marker and length field.
struct JpegSegment {
    std::uint8_t marker = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
};

// What the program needs of the segments before a JPEG file's compressed image data.
struct JpegHeader {
    std::size_t scan_offset = 0;              // the start-of-scan marker; the image data follows it
    std::optional<JpegSegment> exif_segment;  // the first APP1 "Exif" segment
    std::size_t app0_end = 2;                 // the end of the APP0 segments that directly follow SOI
};

// The first bytes of a file, and for a JPEG its parsed header, read without touching the image data.
struct ImageFileStart {
    std::string bytes;  // for a JPEG everything up to the scan marker, else up to the first 64 KiB
    std::size_t file_size = 0;
    bool is_jpeg = false;
    JpegHeader header;  // only for a JPEG
};

// Reads the start of an image file. Throws std::runtime_error when the file cannot be read, is
// empty, or is a JPEG whose header is malformed or truncated.
ImageFileStart read_image_file_start(const std::string& path);
// The same, from a file already open.
ImageFileStart read_image_file_start(const OpenFile& file);

// Parses the header of a whole JPEG file held in memory; throws std::runtime_error when it is malformed.
JpegHeader parse_jpeg_header(std::string_view bytes);

// The EXIF data (a TIFF structure) of the header's Exif segment; empty when there is none.
std::string_view jpeg_exif_data(std::string_view bytes, const JpegHeader& header);

// The JPEG file with its Exif segment replaced by one holding `tiff`, or with such a segment added
// after SOI and any leading APP0 segments; every other byte is kept. Throws std::runtime_error when
// `tiff` does not fit into one segment.
std::string replace_jpeg_exif(std::string_view bytes, const JpegHeader& header, std::string_view tiff);

}  // namespace vorlane
