#include "exif/jpeg_exif.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <unistd.h>

#include "base/file_io.hpp"
#include "base/text.hpp"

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

// Walks the header segments of a JPEG file in one pass. It is fed the file's leading bytes as they are
// read and resumes where it stopped, so every segment is looked at once however many there are.
class HeaderWalk {
public:
    explicit HeaderWalk(std::size_t file_size) : file_size_(file_size) {}

    const JpegHeader& header() const { return header_; }

    // Goes on through the first `bytes.size()` bytes of the file. Returns 0 when the header is complete,
    // else how many leading bytes it needs to go on.
    std::size_t walk(std::string_view bytes) {
        auto truncated = [] { return std::runtime_error("the JPEG file ends inside its header (truncated)"); };
        if (p_ == 0) {
            if (bytes.size() < 2 || byte_at(bytes, 0) != 0xFF || byte_at(bytes, 1) != SOI)
                throw std::runtime_error("not a JPEG file");
            p_ = 2;
        }
        while (true) {
            // Markers may be preceded by fill bytes 0xFF.
            while (true) {
                if (p_ + 2 > bytes.size()) {
                    if (p_ + 2 > file_size_) throw truncated();
                    return p_ + 2;
                }
                if (byte_at(bytes, p_) != 0xFF)
                    throw std::runtime_error("malformed JPEG header: no marker at offset " + hex_number(p_));
                if (byte_at(bytes, p_ + 1) != 0xFF) break;
                ++p_;
            }
            const std::uint8_t marker = byte_at(bytes, p_ + 1);
            if (marker == SOS) {
                header_.scan_offset = p_;
                return 0;
            }
            if (marker == EOI || marker == SOI || marker == 0x00)
                throw std::runtime_error("malformed JPEG header: unexpected marker " + hex_number(marker) +
                                         " at offset " + hex_number(p_));
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
                leading_app0_ = false;
                p_ += 2;
                continue;
            }
            if (p_ + 4 > bytes.size()) {
                if (p_ + 4 > file_size_) throw truncated();
                return p_ + 4;
            }
            const std::size_t length = (std::size_t{byte_at(bytes, p_ + 2)} << 8) | byte_at(bytes, p_ + 3);
            if (length < 2)
                throw std::runtime_error("malformed JPEG header: segment length " + std::to_string(length) +
                                         " at offset " + hex_number(p_));
            const std::size_t size = 2 + length;
            if (p_ + size > file_size_) throw truncated();
            if (marker == APP1 && !header_.exif_segment && length - 2 >= EXIF_ID.size()) {
                // The Exif segment is needed whole; other segments only by their length.
                if (p_ + size > bytes.size()) return p_ + size;
                if (bytes.substr(p_ + 4, EXIF_ID.size()) == EXIF_ID) header_.exif_segment = {marker, p_, size};
            }
            leading_app0_ = leading_app0_ && marker == APP0;
            if (leading_app0_) header_.app0_end = p_ + size;
            p_ += size;
        }
    }

private:
    std::size_t file_size_;
    std::size_t p_ = 0;  // the next byte to look at; 0 before SOI was checked
    bool leading_app0_ = true;
    JpegHeader header_;
};

std::runtime_error io_error(const std::string& what, const std::string& path) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Reads bytes [from, to) of the open file into `into`; returns how many there were.
std::size_t read_at(int fd, const std::string& path, char* into, std::size_t from, std::size_t to) {
    std::size_t have = from;
    while (have < to) {
        const ssize_t n = ::pread(fd, into + (have - from), to - have, static_cast<off_t>(have));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw io_error("cannot read", path);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    return have - from;
}

// Appends bytes [bytes.size(), wanted) of the open file to `bytes`.
void read_more(int fd, const std::string& path, std::string& bytes, std::size_t wanted) {
    const std::size_t have = bytes.size();
    bytes.resize(wanted);
    bytes.resize(have + read_at(fd, path, bytes.data() + have, have, wanted));
}

}  // namespace

JpegHeader parse_jpeg_header(std::string_view bytes) {
    HeaderWalk walk(bytes.size());
    walk.walk(bytes);
    return walk.header();
}

ImageFileStart read_image_file_start(const std::string& path) { return read_image_file_start(OpenFile(path)); }

ImageFileStart read_image_file_start(const OpenFile& file) {
    const int fd = file.fd();
    const std::string& path = file.path();
    ImageFileStart start;
    start.file_size = static_cast<std::size_t>(file.identity().size);
    if (start.file_size == 0) throw std::runtime_error(path + " is empty");
    // The first chunk goes to a buffer each thread keeps: most headers end well inside it, and only the
    // header is kept.
    thread_local const std::unique_ptr<char[]> chunk(new char[READ_CHUNK]);
    const std::string_view first(chunk.get(),
                                 read_at(fd, path, chunk.get(), 0, std::min(start.file_size, READ_CHUNK)));
    start.is_jpeg = first.size() >= 2 && byte_at(first, 0) == 0xFF && byte_at(first, 1) == SOI;
    if (!start.is_jpeg) {
        start.bytes = first;
        return start;
    }
    HeaderWalk walk(start.file_size);
    std::size_t needed = walk.walk(first);
    if (needed == 0) {
        start.header = walk.header();
        start.bytes = first.substr(0, start.header.scan_offset);
        return start;
    }
    start.bytes = first;
    while (needed != 0) {
        const std::size_t before = start.bytes.size();
        read_more(fd, path, start.bytes, std::min(start.file_size, std::max(needed, before + READ_CHUNK)));
        if (start.bytes.size() == before)
            throw std::runtime_error("the JPEG file ends inside its header (truncated)");
        needed = walk.walk(start.bytes);
    }
    start.header = walk.header();
    start.bytes.resize(start.header.scan_offset);
    return start;
}

std::string_view jpeg_exif_data(std::string_view bytes, const JpegHeader& header) {
    if (!header.exif_segment) return {};
    const JpegSegment& segment = *header.exif_segment;
    const std::size_t start = segment.offset + 4 + EXIF_ID.size();
    return bytes.substr(start, segment.offset + segment.size - start);
}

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

    // JFIF wants its APP0 segment first; a new Exif segment goes right after it.
    std::size_t cut_from = header.app0_end, cut_to = header.app0_end;
    if (header.exif_segment) {
        cut_from = header.exif_segment->offset;
        cut_to = header.exif_segment->offset + header.exif_segment->size;
    }
    std::string result;
    result.reserve(bytes.size() - (cut_to - cut_from) + segment.size());
    result.append(bytes.substr(0, cut_from));
    result.append(segment);
    result.append(bytes.substr(cut_to));
    return result;
}

}  // namespace vorlane
