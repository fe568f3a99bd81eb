#include "exif/jpeg_exif.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "exif/exif_read.hpp"
#include "exif/exif_write.hpp"
#include "support/exiftool.hpp"
#include "support/image_builder.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

// A header of two million empty APP15 segments (8 MB) before the Exif segment. Walking it must take
// time in proportion to its length: a walk that starts over whenever it reads more of the file took
// seconds per read here, and every image is read by several steps.
TEST(JpegExifTest, AHeaderOfManySegmentsIsWalkedOnce) {
    test::TempDir dir;
    const std::string path = dir / "segments.jpg";
    std::string empty_segments;
    empty_segments.reserve(8000000);
    for (int i = 0; i < 2000000; ++i) empty_segments.append("\xFF\xEF\x00\x02", 4);
    const std::string tagged = test::jpeg_with_exif(test::tiff_with_description(8, 26));
    test::write_text_file(path, tagged.substr(0, 2) + empty_segments + tagged.substr(2));

    // Three reads: about 0.1 s each in the checked build, 18 s each when the walk started over.
    const auto start = std::chrono::steady_clock::now();
    const JpegHeader header = read_image_file_start(path).header;
    EXPECT_EQ(ExifRead(path).extract_image_description(), "twenty bytes of text");
    ExifEdit edit(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);

    edit.add_orientation(3);
    edit.write();

    ASSERT_TRUE(header.exif_segment);
    EXPECT_EQ(header.exif_segment->offset, 2 + empty_segments.size());
    EXPECT_EQ(ExifRead(path).extract_orientation(), 3);
    EXPECT_EQ(test::without_exif_segment(test::read_text_file(path)),
              test::without_exif_segment(tagged.substr(0, 2) + empty_segments + tagged.substr(2)));
}

TEST(JpegExifTest, ANewExifSegmentGoesAfterTheLeadingApp0Segments) {
    const std::string jpeg = test::tiny_jpeg();  // SOI, then one APP0 (JFIF) segment of 18 bytes
    const JpegHeader header = parse_jpeg_header(jpeg);
    EXPECT_EQ(header.app0_end, 20u);
    EXPECT_FALSE(header.exif_segment);
    const std::string with_exif = replace_jpeg_exif(jpeg, header, "TIFF");
    EXPECT_EQ(with_exif.substr(0, 20), jpeg.substr(0, 20));
    EXPECT_EQ(with_exif.substr(20, 14), std::string("\xFF\xE1\x00\x0C"
                                                    "Exif\0\0TIFF",
                                                    14));
    EXPECT_EQ(with_exif.substr(34), jpeg.substr(20));
}

}  // namespace
}  // namespace vorlane
