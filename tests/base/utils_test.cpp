#include "base/utils.hpp"

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "support/stdout_capture.hpp"

namespace vorlane {
namespace {

TEST(UtilsTest, ForceDecodeKeepsUtf8AndReadsWindows1252) {
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"caf\xc3\xa9", "caf\xc3\xa9"},            // UTF-8 as it is
        {"caf\xe9", "caf\xc3\xa9"},                // Windows-1252 é
        {"\x80 \x9f", "\xe2\x82\xac \xc5\xb8"},    // the euro sign and Ÿ of 0x80..0x9F
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // four-byte UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::capture_stdout();
        EXPECT_EQ(force_decode(c.bytes), c.text);
        EXPECT_EQ(test::captured_stdout(), "");
    }
}

TEST(UtilsTest, ForceDecodeReportsUndecodableBytesAndReplacesThem) {
    // 0x81 has no character in Windows-1252 and starts no UTF-8 sequence; the valid é is kept.
    test::capture_stdout();
    EXPECT_EQ(force_decode("a\x81\xc3\xa9\\"), "a\xef\xbf\xbd\xc3\xa9\\");
    EXPECT_EQ(test::captured_stdout(), "cannot decode string: a\\x81\\xc3\\xa9\\x5c\n");
    // A cut sequence, an overlong form and a surrogate are each replaced byte by byte.
    test::capture_stdout();
    EXPECT_EQ(force_decode("\x81\xe2\x82"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(force_decode("\x81\xc0\xaf"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(force_decode("\x81\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    test::captured_stdout();
}

TEST(UtilsTest, NextCodePointDecodesOneSequenceOrRefusesOneByte) {
    const std::string text = "a\xc3\xa9\xf0\x9f\x98\x80\xff";
    std::size_t i = 0;
    EXPECT_EQ(next_code_point(text, i), U'a');
    EXPECT_EQ(next_code_point(text, i), U'\u00e9');
    EXPECT_EQ(next_code_point(text, i), U'\U0001F600');
    EXPECT_EQ(i, 7u);
    EXPECT_EQ(next_code_point(text, i), std::nullopt);
    EXPECT_EQ(i, 8u);
    EXPECT_TRUE(is_valid_utf8("caf\xc3\xa9"));
    EXPECT_FALSE(is_valid_utf8("caf\xe9"));
}

}  // namespace
}  // namespace vorlane
