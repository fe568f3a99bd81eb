/*
 * Checks how records travel through save_json and load_json on real files in a temporary folder.
 * The first test pins the exact text written, then feeds load_json a missing, truncated, UTF-16
 * and too deeply nested file; the second generates the same record in UTF-16 and UTF-32. Input
 * that cannot be read gives an empty object, while a record that cannot be written throws.
 */
#include "log_store/property_files.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::file_exists;
using test::names_in;
using test::read_text_file;
using test::TempDir;
using test::write_text_file;

TEST(PropertyFilesTest, JsonFilesAreWrittenWholeAndReadForgivingly) {
    TempDir dir;
    Json record = Json::object();
    record["VORLatitude"] = 47.0;
    record["name"] = "caf\xc3\xa9";
    save_json(record, dir / "p.json");
    EXPECT_EQ(read_text_file(dir / "p.json"), "{\n    \"VORLatitude\": 47.0,\n    \"name\": \"caf\\u00e9\"\n}");
    EXPECT_EQ(load_json(dir / "p.json"), record);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"p.json"});  // no temporary file left behind

    EXPECT_EQ(load_json(dir / "missing.json"), Json::object());
    write_text_file(dir / "bad.json", "{\"a\": ");
    EXPECT_EQ(load_json(dir / "bad.json"), Json::object());
    // UTF-16 with its byte order mark, as some editors save.
    write_text_file(dir / "utf16.json", std::string("\xff\xfe{\0\"\0a\0\"\0:\0 \0"
                                                    "1\0}\0",
                                                    18));
    // The length 18 is passed because the text holds zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(load_json(dir / "utf16.json"), (Json{{"a", 1}}));
    // Nested past what the program reads: no record.
    write_text_file(dir / "deep.json", "{\"a\": " + std::string(200, '[') + std::string(200, ']') + "}");
    EXPECT_EQ(load_json(dir / "deep.json"), Json::object());

    // A failed save must leave no partial file, which load_json would read as an empty record
    // without any error.
    EXPECT_THROW(save_json(Json{{"b", Json::binary({1})}}, dir / "q.json"), std::runtime_error);
    EXPECT_FALSE(file_exists(dir / "q.json"));
}

TEST(PropertyFilesTest, JsonFilesInEveryUnicodeEncodingAreRead) {
    TempDir dir;
    // {"a":"\u00e9\U0001F600"} in each encoding a JSON reader must detect, with and without a byte order mark.
    const std::u32string text = U"{\"a\":\"\u00e9\U0001F600\"}";
    const auto encoded = [&](int unit, bool big_endian, bool mark) {
        std::u32string units;
        // The mark passes through the same byte order as the text, so 0xFEFF becomes FF FE in
        // little endian.
        if (mark) units.push_back(0xFEFF);
        for (char32_t cp : text) {
            if (unit == 2 && cp > 0xFFFF) {
                // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D, its low ten
                // bits 0x200 give 0xDE00.
                units.push_back(0xD800 + ((cp - 0x10000) >> 10));
                units.push_back(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                units.push_back(cp);
            }
        }
        std::string bytes;
        for (char32_t u : units) {
            for (int k = 0; k < unit; ++k) {
                // For 0x00E9 in two bytes, big endian shifts by 8 then 0 (00 E9), little endian by
                // 0 then 8 (E9 00).
                const int shift = 8 * (big_endian ? unit - 1 - k : k);
                bytes += static_cast<char>((u >> shift) & 0xFF);
            }
        }
        return bytes;
    };
    const Json expected{{"a", "\xc3\xa9\xf0\x9f\x98\x80"}};
    for (const int unit : {2, 4}) {
        for (const bool big_endian : {false, true}) {
            for (const bool mark : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "UTF-" << unit * 8 << (big_endian ? "BE" : "LE") << (mark ? " with mark" : ""));
                write_text_file(dir / "e.json", encoded(unit, big_endian, mark));
                EXPECT_EQ(load_json(dir / "e.json"), expected);
            }
        }
    }
    write_text_file(dir / "e.json", "\xef\xbb\xbf{\"a\":1}");  // UTF-8 with its mark
    EXPECT_EQ(load_json(dir / "e.json"), (Json{{"a", 1}}));
    // A lone surrogate is no text: the file reads as an empty record, as any unreadable one.
    write_text_file(dir / "e.json", std::string("\xff\xfe{\0\"\0a\0\"\0:\0\"\0\x00\xd8\"\0}\0", 20));
    EXPECT_EQ(load_json(dir / "e.json"), Json::object());
}

}  // namespace
}  // namespace vorlane
