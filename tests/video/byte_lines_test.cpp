#include "video/byte_lines.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vorlane {
namespace {

std::vector<std::string> all_lines(ByteLines& lines) {
    std::vector<std::string> out;
    while (const auto line = lines.next()) out.emplace_back(*line);
    return out;
}

TEST(ByteLinesTest, LineEndsEmptyAndOverlongLines) {
    const struct {
        const char* text;
        std::vector<std::string> lines;
        size_t overlong;
    } cases[] = {
        {"a\nb\r\nc\rd", {"a", "b", "c", "d"}, 0},
        {"\n\r\n\r\rab\n\n", {"ab"}, 0},
        {"12345\n123456\nok\r\n1234567", {"12345", "ok"}, 2},
        {"", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const MemoryBytes bytes(c.text);
        ByteLines lines(bytes, 0, bytes.size(), 5);
        EXPECT_EQ(all_lines(lines), c.lines);
        EXPECT_EQ(lines.overlong_lines(), c.overlong);
    }
}

// Lines of every length up to past the limit, with every kind of line end, across many blocks: the same
// lines as a split of the whole text, and line numbers that count the lines passed over for their length.
TEST(ByteLinesTest, ReadsTheSameLinesAcrossBlockBoundaries) {
    const size_t max_line = 300;
    std::string text;
    std::vector<std::string> expected;
    const char* ends[] = {"\n", "\r\n", "\r", "\n\n"};
    size_t overlong = 0;
    for (size_t i = 0; text.size() < 400000; ++i) {
        const std::string line(i * 7 % 350 + 1, static_cast<char>('a' + i % 26));
        text += line + ends[i % 4];
        if (line.size() > max_line)
            ++overlong;
        else
            expected.push_back(line);
    }
    const std::string prefix = "skipped\n";
    const std::string whole = prefix + text;
    const MemoryBytes bytes(whole);
    ByteLines lines(bytes, prefix.size(), whole.size(), max_line);
    size_t read = 0;
    while (const auto line = lines.next()) {
        ASSERT_LT(read, expected.size());
        ASSERT_EQ(*line, expected[read]) << "line " << read;
        ++read;
    }
    EXPECT_EQ(read, expected.size());
    EXPECT_EQ(lines.overlong_lines(), overlong);
    EXPECT_EQ(lines.line_number(), expected.size() + overlong);
}

}  // namespace
}  // namespace vorlane
