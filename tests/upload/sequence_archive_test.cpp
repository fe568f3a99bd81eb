/*
 * Builds an archive from two image files and reads the finished zip back from its raw bytes to
 * check entry names, compression method and deflate level. The reader starts at the record that
 * ends the archive, walks the central directory from there and follows each entry to its local
 * header. Every number comes through one bounds-checked helper, so a truncated or misdirected
 * offset ends the test with an exception instead of a read outside the buffer.
 */
#include "upload/sequence_archive.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

// Goes from the last byte down to the first, so the bytes 50 4b 01 02 give 0x02014b50. The result
// holds 32 bits, so size must not exceed 4.
std::uint32_t little_endian(const std::string& bytes, std::size_t at, int size) {
    if (at + static_cast<std::size_t>(size) > bytes.size()) throw std::out_of_range("past the archive's end");
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

struct EntryHeaders {
    std::string name;
    std::uint32_t method;
    std::uint32_t central_flags;
    std::uint32_t local_flags;
};

// The entries as the archive's central directory lists them, with the flags of their local headers.
std::vector<EntryHeaders> entry_headers(const std::string& zip) {
    // Searched from the back because the record closes the archive, and the same four bytes could
    // turn up earlier in compressed data.
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) throw std::runtime_error("no end of central directory");
    const std::uint32_t count = little_endian(zip, end + 10, 2);
    std::size_t at = little_endian(zip, end + 16, 4);
    std::vector<EntryHeaders> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (little_endian(zip, at, 4) != 0x02014b50) throw std::runtime_error("no central directory header");
        const std::uint32_t name_size = little_endian(zip, at + 28, 2);
        const std::size_t local = little_endian(zip, at + 42, 4);
        if (little_endian(zip, local, 4) != 0x04034b50) throw std::runtime_error("no local header");
        entries.push_back({zip.substr(at + 46, name_size), little_endian(zip, at + 10, 2),
                           little_endian(zip, at + 8, 2), little_endian(zip, local + 6, 2)});
        // The next header follows 46 fixed bytes, the name, the extra field and the entry comment;
        // leaving one out would fail the signature check on the next round.
        at += 46 + name_size + little_endian(zip, at + 30, 2) + little_endian(zip, at + 32, 2);
    }
    return entries;
}

// Bits 1 and 2 of a deflated entry's flags name the effort: 00 normal (the default level 6), 01
// maximum (8 and 9), 10 fast, 11 super fast.
TEST(SequenceArchiveTest, EntriesAreDeflatedAtTheDefaultLevel) {
    test::TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of a compressible file\n";
    test::write_text_file(dir / "seq/IMG_1.jpg", text);
    test::write_text_file(dir / "seq/sub/IMG_2.jpg", text.substr(100));

    const SequenceArchive archive({dir / "seq/IMG_1.jpg", dir / "seq/sub/IMG_2.jpg"}, dir / "seq");
    const auto entries = entry_headers(test::read_text_file(archive.path()));

    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "IMG_1.jpg");
    EXPECT_EQ(entries[1].name, "sub/IMG_2.jpg");
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.method, 8u);  // deflate
        // 0x6 masks bits 1 and 2, so other flag bits may be set without failing the test.
        EXPECT_EQ(entry.central_flags & 0x6, 0u);
        EXPECT_EQ(entry.local_flags & 0x6, 0u);
    }
}

}  // namespace
}  // namespace vorlane
