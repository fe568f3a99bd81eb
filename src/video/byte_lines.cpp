/*
 * Splits a byte range into lines with one buffer: next() hands out views into it, and reads
 * another block only when the unread part holds no complete line.
 */
#include "video/byte_lines.hpp"

#include <algorithm>

namespace vorlane {
namespace {

constexpr std::size_t BLOCK_BYTES = 64 * 1024;

}  // namespace

// An end before begin is raised to begin, which makes the range empty.
ByteLines::ByteLines(const ByteSource& bytes, std::uint64_t begin, std::uint64_t end, std::size_t max_line)
    : bytes_(bytes), next_read_(begin), end_(std::max(begin, end)), max_line_(max_line) {}

std::optional<std::string_view> ByteLines::next() {
    while (true) {
        const std::string_view pending = std::string_view(buffer_).substr(start_);
        const std::size_t line_end = pending.find_first_of("\r\n");
        const bool at_end = next_read_ >= end_;
        // Without a terminator, the remaining bytes count as a line only once the range is used
        // up.
        if (line_end != std::string_view::npos || (at_end && !pending.empty())) {
            const std::string_view line = pending.substr(0, line_end);
            start_ += line_end == std::string_view::npos ? pending.size() : line_end + 1;
            // Tested before the empty-line check: when a block starts with the terminator of an
            // overlong line, the leftover is empty, and skipping_ left set would swallow the
            // following line.
            if (skipping_) {  // the rest of a line already counted
                skipping_ = false;
                continue;
            }
            // This also absorbs the "\n" of a "\r\n" pair, which appears as an empty line.
            if (line.empty()) continue;
            ++line_number_;
            if (line.size() > max_line_) {
                ++overlong_lines_;
                continue;
            }
            return line;
        }
        if (at_end) return std::nullopt;
        // An unfinished line already over the limit is counted once and its bytes dropped, so the
        // buffer cannot grow with the line.
        if (pending.size() > max_line_) {
            if (!skipping_) {
                ++line_number_;
                ++overlong_lines_;
                skipping_ = true;
            }
            buffer_.clear();
        } else {
            buffer_.erase(0, start_);
        }
        start_ = 0;
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK_BYTES, end_ - next_read_));
        buffer_ += bytes_.read(next_read_, length);
        next_read_ += length;
    }
}

}  // namespace vorlane
