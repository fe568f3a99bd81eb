#include "exif/jpeg_exif.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlane {
namespace {

constexpr std::uint8_t SOI = 0xD8;
constexpr std::uint8_t EOI = 0xD9;
constexpr std::uint8_t SOS = 0xDA;
constexpr std::uint8_t APP0 = 0xE0;
constexpr std::uint8_t APP1 = 0xE1;
constexpr std::string_view EXIF_ID{"Exif\0\0", 6};
constexpr std::size_t READ_CHUNK = 64 * 1024;
constexpr std::size_t MAX_SEGMENT_SIZE = 0xFFFF + 2;

std::uint8_t byte_at(std::string_view bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

std::string hex(std::size_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%zX", value);
    return text;
}

// Walks the header segments of a JPEG whose first `bytes.size()` bytes are known out of `file_size`.
// Returns 0 when the header is complete, else how many leading bytes it needs to go on.
std::size_t parse_header(std::string_view bytes, std::size_t file_size, JpegHeader& header) {
    header = JpegHeader{};
    auto truncated = [] { return std::runtime_error("the JPEG file ends inside its header (truncated)"); };
    if (bytes.size() < 2 || byte_at(bytes, 0) != 0xFF || byte_at(bytes, 1) != SOI)
        throw std::runtime_error("not a JPEG file");
    std::size_t p = 2;
    while (true) {
        // Markers may be preceded by fill bytes 0xFF.
        while (true) {
            if (p + 2 > bytes.size()) {
                if (p + 2 > file_size) throw truncated();
                return p + 2;
            }
            if (byte_at(bytes, p) != 0xFF)
                throw std::runtime_error("malformed JPEG header: no marker at offset " + hex(p));
            if (byte_at(bytes, p + 1) != 0xFF) break;
            ++p;
        }
        const std::uint8_t marker = byte_at(bytes, p + 1);
        if (marker == SOS) {
            header.scan_offset = p;
            return 0;
        }
        if (marker == EOI || marker == SOI || marker == 0x00)
            throw std::runtime_error("malformed JPEG header: unexpected marker " + hex(marker) + " at offset " +
                                     hex(p));
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            header.segments.push_back({marker, p, 2});
            p += 2;
            continue;
        }
        if (p + 4 > bytes.size()) {
            if (p + 4 > file_size) throw truncated();
            return p + 4;
        }
        const std::size_t length = (std::size_t{byte_at(bytes, p + 2)} << 8) | byte_at(bytes, p + 3);
        if (length < 2)
            throw std::runtime_error("malformed JPEG header: segment length " + std::to_string(length) +
                                     " at offset " + hex(p));
        const std::size_t size = 2 + length;
        if (p + size > file_size) throw truncated();
        if (marker == APP1 && !header.exif_segment && length - 2 >= EXIF_ID.size()) {
            // The Exif segment is needed whole; other segments only by their length.
            if (p + size > bytes.size()) return p + size;
            if (bytes.substr(p + 4, EXIF_ID.size()) == EXIF_ID) header.exif_segment = header.segments.size();
        }
        header.segments.push_back({marker, p, size});
        p += size;
    }
}

std::runtime_error io_error(const std::string& what, const std::string& path) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Appends bytes [have, wanted) of the open file to `bytes`.
void read_more(int fd, const std::string& path, std::string& bytes, std::size_t wanted) {
    std::size_t have = bytes.size();
    bytes.resize(wanted);
    while (have < wanted) {
        const ssize_t n = ::pread(fd, bytes.data() + have, wanted - have, static_cast<off_t>(have));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw io_error("cannot read", path);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
}

// Reads the TIFF structure of EXIF data with bounds checks on every offset.
class TiffChecker {
public:
    explicit TiffChecker(std::string_view data) : data_(data) {}

    void check() {
        if (data_.size() < 8) fail("the EXIF data is too short (" + std::to_string(data_.size()) + " bytes)");
        if (data_.substr(0, 2) == "II")
            little_endian_ = true;
        else if (data_.substr(0, 2) == "MM")
            little_endian_ = false;
        else
            fail("the EXIF data has no valid byte order mark");
        if (u16(2) != 42) fail("the EXIF data has no valid TIFF header");
        check_directory("IFD0", u32(4), true);
    }

private:
    [[noreturn]] static void fail(const std::string& what) { throw std::runtime_error(what); }

    std::uint32_t u16(std::size_t at) const {
        const auto b0 = byte_at(data_, at), b1 = byte_at(data_, at + 1);
        return little_endian_ ? (b1 << 8 | b0) : (b0 << 8 | b1);
    }
    std::uint32_t u32(std::size_t at) const {
        return little_endian_ ? (u16(at + 2) << 16 | u16(at)) : (u16(at) << 16 | u16(at + 2));
    }

    static std::size_t type_size(std::uint32_t type) {
        switch (type) {
            case 1:
            case 2:
            case 6:
            case 7: return 1;  // BYTE, ASCII, SBYTE, UNDEFINED
            case 3:
            case 8: return 2;  // SHORT, SSHORT
            case 4:
            case 9:
            case 11:
            case 13: return 4;  // LONG, SLONG, FLOAT, IFD
            case 5:
            case 10:
            case 12: return 8;  // RATIONAL, SRATIONAL, DOUBLE
            default: return 0;
        }
    }

    void check_directory(const std::string& name, std::size_t offset, bool primary) {
        if (offset > data_.size() || data_.size() - offset < 2)
            fail("the " + name + " directory lies outside the EXIF data (offset " + hex(offset) + ")");
        const std::size_t count = u16(offset);
        if ((data_.size() - offset - 2) / 12 < count)
            fail("the " + name + " directory runs past the end of the EXIF data");
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t entry = offset + 2 + 12 * i;
            const std::uint32_t tag = u16(entry);
            const std::size_t unit = type_size(u16(entry + 2));
            const std::size_t n = u32(entry + 4);
            if (unit == 0) continue;  // unknown types are skipped by readers
            if (n > data_.size() / unit)
                fail("tag " + hex(tag) + " of the " + name +
                     " directory claims more data than the EXIF data holds");
            const std::size_t size = n * unit;
            if (size > 4) {
                const std::size_t at = u32(entry + 8);
                if (at > data_.size() || data_.size() - at < size)
                    fail("the value of tag " + hex(tag) + " of the " + name +
                         " directory lies outside the EXIF data");
            }
            if (primary && (tag == 0x8769 || tag == 0x8825) && n >= 1 && unit == 4)
                check_directory(tag == 0x8769 ? "Exif" : "GPS", u32(entry + 8), false);
        }
    }

    std::string_view data_;
    bool little_endian_ = true;
};

}  // namespace

JpegHeader parse_jpeg_header(std::string_view bytes) {
    JpegHeader header;
    parse_header(bytes, bytes.size(), header);
    return header;
}

ImageFileStart read_image_file_start(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw io_error("cannot open", path);
    ImageFileStart start;
    try {
        struct stat info {};
        if (::fstat(fd, &info) != 0) throw io_error("cannot read", path);
        if (!S_ISREG(info.st_mode)) throw std::runtime_error(path + " is not a regular file");
        start.file_size = static_cast<std::size_t>(info.st_size);
        if (start.file_size == 0) throw std::runtime_error(path + " is empty");
        read_more(fd, path, start.bytes, std::min(start.file_size, READ_CHUNK));
        start.is_jpeg =
            start.bytes.size() >= 2 && byte_at(start.bytes, 0) == 0xFF && byte_at(start.bytes, 1) == SOI;
        if (start.is_jpeg) {
            std::size_t needed = 0;
            while ((needed = parse_header(start.bytes, start.file_size, start.header)) != 0) {
                const std::size_t before = start.bytes.size();
                read_more(fd, path, start.bytes, std::min(start.file_size, std::max(needed, before + READ_CHUNK)));
                if (start.bytes.size() == before)
                    throw std::runtime_error("the JPEG file ends inside its header (truncated)");
            }
            start.bytes.resize(start.header.scan_offset);
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return start;
}

std::string_view jpeg_exif_data(std::string_view bytes, const JpegHeader& header) {
    if (!header.exif_segment) return {};
    const JpegSegment& segment = header.segments[*header.exif_segment];
    const std::size_t start = segment.offset + 4 + EXIF_ID.size();
    return bytes.substr(start, segment.offset + segment.size - start);
}

void check_exif_structure(std::string_view tiff) { TiffChecker(tiff).check(); }

std::string replace_jpeg_exif(std::string_view bytes, const JpegHeader& header, std::string_view tiff) {
    const std::size_t size = 4 + EXIF_ID.size() + tiff.size();
    if (size > MAX_SEGMENT_SIZE)
        throw std::runtime_error("the EXIF data (" + std::to_string(tiff.size()) +
                                 " bytes) is too large for a JPEG segment");
    std::string segment;
    segment.reserve(size);
    segment += '\xFF';
    segment += static_cast<char>(APP1);
    segment += static_cast<char>((size - 2) >> 8);
    segment += static_cast<char>((size - 2) & 0xFF);
    segment.append(EXIF_ID);
    segment.append(tiff);

    std::size_t cut_from = 2, cut_to = 2;  // after SOI
    if (header.exif_segment) {
        const JpegSegment& old = header.segments[*header.exif_segment];
        cut_from = old.offset;
        cut_to = old.offset + old.size;
    } else {
        // JFIF wants its APP0 segment first; EXIF goes right after it.
        for (const JpegSegment& s : header.segments) {
            if (s.marker != APP0) break;
            cut_from = cut_to = s.offset + s.size;
        }
    }
    std::string result;
    result.reserve(bytes.size() - (cut_to - cut_from) + segment.size());
    result.append(bytes.substr(0, cut_from));
    result.append(segment);
    result.append(bytes.substr(cut_to));
    return result;
}

}  // namespace vorlane
