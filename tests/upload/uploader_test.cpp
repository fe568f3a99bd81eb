#include "upload/uploader.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

constexpr std::int64_t MiB = 1048576;

TEST(UploaderTest, ChunkHoldsAboutOneImageWithinItsBounds) {
    const struct {
        std::int64_t entity_size;
        std::size_t images;
        std::int64_t chunk_size;
    } cases[] = {
        {3 * MiB / 2, 3, MiB},        // half a MiB an image is raised to the lowest size
        {400 * MiB, 10, 32 * MiB},    // 40 MiB an image is lowered to the highest
        {10 * MiB, 4, 10 * MiB / 4},  // within the bounds: the whole part of the average
        {10 * MiB + 3, 4, 2621440},   // the remainder is dropped
        {100, 1, MiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.entity_size) + " bytes, " + std::to_string(c.images) + " images");
        EXPECT_EQ(sequence_chunk_size(c.entity_size, c.images), c.chunk_size);
    }
}

TEST(UploaderTest, SessionKeyIsTheFilesMd5WhateverTheBlockSize) {
    test::TempDir dir;
    const struct {
        std::string content;
        std::string digest;
    } files[] = {
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const auto& file : files) {
        test::write_text_file(dir / "archive.zip", file.content);
        for (const std::int64_t block : {1, 2, 7, 1 << 20}) {
            SCOPED_TRACE("\"" + file.content + "\" in blocks of " + std::to_string(block));
            EXPECT_EQ(upload_session_key(dir / "archive.zip", block), "hmh_dwkzu_" + file.digest);
        }
    }
    EXPECT_THROW(upload_session_key(dir / "missing.zip", 1024), std::runtime_error);
}

}  // namespace
}  // namespace vorlane
