#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorlane {

// A box structure that cannot be read: a header cut off, a size smaller than its header or running past
// its container.
class Mp4Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of a file, or of a buffer, read where they are asked for, so a walk never loads the media data.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // `length` bytes from `offset`; throws Mp4Error when they are not all there.
    virtual std::string read(std::uint64_t offset, std::size_t length) const = 0;
};

class MemoryBytes : public ByteSource {
public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::string read(std::uint64_t offset, std::size_t length) const override;

private:
    std::string_view bytes_;
};

class FileBytes : public ByteSource {
public:
    // Throws std::runtime_error naming the file when it cannot be opened or is not a regular file.
    explicit FileBytes(const std::string& path);
    ~FileBytes() override;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::uint64_t size() const override { return size_; }
    std::string read(std::uint64_t offset, std::size_t length) const override;

private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// One ISO base media file format box.
struct Mp4Box {
    std::string type;                  // the four-character type, trailing spaces removed ("gps " is "gps")
    std::uint64_t offset = 0;          // of its header
    std::uint64_t payload_offset = 0;  // after the 8-byte header, or the 16-byte one of a 64-bit size
    std::uint64_t end = 0;             // one past its last byte

    std::uint64_t size() const { return end - offset; }
    std::uint64_t payload_size() const { return end - payload_offset; }
};

// The box whose header starts at `offset` and which must end at or before `limit` (the end of its
// container). A size of 1 is followed by a 64-bit size; a size of 0 runs to `limit`. Throws Mp4Error.
Mp4Box read_box(const ByteSource& bytes, std::uint64_t offset, std::uint64_t limit);

// Reads the boxes that follow one another from `begin` to `end`, handing each to `visit` until it returns
// false. Throws Mp4Error at the first box that cannot be read.
void walk_boxes(const ByteSource& bytes, std::uint64_t begin, std::uint64_t end,
                const std::function<bool(const Mp4Box&)>& visit);

}  // namespace vorlane
