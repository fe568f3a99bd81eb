#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "video/mp4_box.hpp"

namespace vorlane {

// The lines of a stretch of bytes, read a block at a time: memory stays the same whatever the size of the
// stretch. A line ends with "\n", "\r" or both. Empty lines are passed over, and so are lines longer than
// max_line bytes, which are counted.
class ByteLines {
public:
    ByteLines(const ByteSource& bytes, std::uint64_t begin, std::uint64_t end, std::size_t max_line);

    // The next line, valid until the next call; absent after the last. Throws Mp4Error or
    // std::runtime_error when the bytes cannot be read.
    std::optional<std::string_view> next();
    // The number of the line last handed out, counting the lines passed over for their length.
    std::size_t line_number() const { return line_number_; }
    std::size_t overlong_lines() const { return overlong_lines_; }

private:
    const ByteSource& bytes_;
    std::uint64_t next_read_;  // where the next block starts
    std::uint64_t end_;
    std::size_t max_line_;
    std::string buffer_;  // bytes read and not yet handed out, from start_ on
    std::size_t start_ = 0;
    bool skipping_ = false;  // inside a line that is too long
    std::size_t line_number_ = 0;
    std::size_t overlong_lines_ = 0;
};

}  // namespace vorlane
