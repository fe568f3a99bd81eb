/*
 * Reads the box structure of a file or buffer through ByteSource, one header at a time. walk_boxes
 * has read_box decode the header at an offset, hands the box to the visitor and jumps to the box's
 * end, so payloads stay unread unless the visitor asks for them. read_box accepts a size only if
 * it covers the header and fits the container, so each step of a walk advances by at least 8 bytes
 * and never passes the end.
 */
#include "video/mp4_box.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlane {
namespace {

std::uint64_t big_endian(std::string_view bytes) {
    std::uint64_t value = 0;
    // The cast keeps a byte of 0x80 or more from being sign-extended over the higher bits where
    // char is signed. The bytes 00 00 01 02 give 258.
    for (const char byte : bytes) value = (value << 8) | static_cast<unsigned char>(byte);
    return value;
}

std::string printable_type(std::string_view type) {
    std::string out;
    for (const char c : type) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    return out;
}

}  // namespace

std::string MemoryBytes::read(std::uint64_t offset, std::size_t length) const {
    // Comparing length with what remains cannot wrap around, as comparing offset + length with the
    // size could.
    if (offset > bytes_.size() || length > bytes_.size() - offset)
        throw Mp4Error("the data ends before byte " + std::to_string(offset + length));
    return std::string(bytes_.substr(offset, length));
}

FileBytes::FileBytes(const std::string& path) : path_(path) {
    // Without blocking: opening a pipe named like a video would wait for a writer forever.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        // Saved first, because close may change errno before the message is built.
        const int error = errno;
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        throw std::runtime_error("cannot open " + path + ": not a regular file");
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
}

FileBytes::~FileBytes() { ::close(fd_); }

std::string FileBytes::read(std::uint64_t offset, std::size_t length) const {
    if (offset > size_ || length > size_ - offset)
        throw Mp4Error(path_ + " ends before byte " + std::to_string(offset + length));
    std::string out(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        // pread may return fewer bytes than asked, hence the loop, and it leaves the descriptor's
        // file position alone.
        const ssize_t n = ::pread(fd_, out.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("cannot read " + path_ + ": " + std::strerror(errno));
        // The range was checked against the size taken at opening, so an early end means the file
        // has shrunk since.
        if (n == 0) throw Mp4Error(path_ + " ends before byte " + std::to_string(offset + length));
        done += static_cast<std::size_t>(n);
    }
    return out;
}

Mp4Box read_box(const ByteSource& bytes, std::uint64_t offset, std::uint64_t limit) {
    // A container that claims more than the source holds is cut to the real size, so a size of 0
    // ends there too.
    if (limit > bytes.size()) limit = bytes.size();
    const auto at = [&] { return " at byte " + std::to_string(offset); };
    if (offset > limit || limit - offset < 8) throw Mp4Error("box header cut off" + at());
    const std::string header = bytes.read(offset, 8);
    Mp4Box box;
    box.type = header.substr(4, 4);
    while (!box.type.empty() && box.type.back() == ' ') box.type.pop_back();
    box.offset = offset;
    box.payload_offset = offset + 8;
    std::uint64_t size = big_endian(std::string_view(header).substr(0, 4));
    // For a box at 100 with a 64-bit size of 24, the payload starts at 116 and the end is 124.
    if (size == 1) {
        if (limit - offset < 16) throw Mp4Error("64-bit box size cut off" + at());
        size = big_endian(bytes.read(offset + 8, 8));
        box.payload_offset = offset + 16;
    } else if (size == 0) {
        size = limit - offset;
    }
    // A smaller size would put end before payload_offset, and payload_size() would wrap around to
    // a huge number.
    if (size < box.payload_offset - offset)
        throw Mp4Error("box '" + printable_type(box.type) + "'" + at() + " has the size " + std::to_string(size) +
                       ", smaller than its header");
    // Tested against the remaining room, because offset + size could overflow with a 64-bit size.
    if (size > limit - offset)
        throw Mp4Error("box '" + printable_type(box.type) + "'" + at() + " has the size " + std::to_string(size) +
                       ", which runs past the end of its container at byte " + std::to_string(limit));
    box.end = offset + size;
    return box;
}

void walk_boxes(const ByteSource& bytes, std::uint64_t begin, std::uint64_t end,
                const std::function<bool(const Mp4Box&)>& visit) {
    for (std::uint64_t offset = begin; offset < end;) {
        const Mp4Box box = read_box(bytes, offset, end);
        if (!visit(box)) return;
        offset = box.end;
    }
}

}  // namespace vorlane
