#include "exif/exif_structure.hpp"

#include <gtest/gtest.h>

#include "base/json_format.hpp"
#include "exif/exif_read.hpp"
#include "exif/exif_write.hpp"
#include "support/exiftool.hpp"
#include "support/image_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/tiff_builder.hpp"

namespace vorlane {
namespace {

using test::ascii_entry;
using test::build_tiff;
using test::rational_entry;
using test::TiffEntry;

const std::vector<TiffEntry> GPS_ENTRIES = {
    ascii_entry(0x0001, "N"), rational_entry(0x0002, {{47, 1}, {30, 1}, {0, 1}}), ascii_entry(0x0003, "E"),
    rational_entry(0x0004, {{8, 1}, {15, 1}, {0, 1}})};

TiffEntry user_comment_outside() {
    TiffEntry comment{0x9286, 7, 100, std::string(100, 'c'), 60000};
    return comment;
}

bool mentions(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// One entry whose value lies outside the data costs that entry only: the time and the position, which
// other readers find in the same file, are still read.
TEST(ExifStructureTest, AnEntryPointingOutsideIsLeftOutAndTheRestIsRead) {
    test::TempDir dir;
    const std::string path = dir / "image.jpg";
    test::write_text_file(
        path, test::jpeg_with_exif(build_tiff({ascii_entry(0x010F, "Cam")},
                                              {ascii_entry(0x9003, "2020:05:06 07:08:09"), user_comment_outside()},
                                              GPS_ENTRIES)));
    const ExifRead exif(path);
    EXPECT_EQ(exif.extract_capture_time()->str(), "2020-05-06 07:08:09");
    EXPECT_EQ(exif.extract_lon_lat(), std::make_pair(std::optional(8.25), std::optional(47.5)));
    EXPECT_EQ(exif.extract_make(), "Cam");
    ASSERT_EQ(exif.skipped_entries().size(), 1u);
    EXPECT_TRUE(mentions(exif.skipped_entries(), "tag 0x9286 of the Exif directory")) << exif.skipped_entries()[0];

    // The same holds when writing: the entry that has no value is not written back.
    ExifEdit edit(path);
    edit.add_image_description(Json{{"a", 1}});
    edit.write();
    const ExifRead written(path);
    EXPECT_TRUE(written.skipped_entries().empty());
    EXPECT_EQ(written.extract_capture_time()->str(), "2020-05-06 07:08:09");
    EXPECT_EQ(test::description_tag(path), (Json{{"a", 1}}));
}

TEST(ExifStructureTest, OnlyABrokenHeaderOrPrimaryDirectoryRejectsTheData) {
    const std::string good =
        build_tiff({ascii_entry(0x010F, "Cam")}, {ascii_entry(0x9003, "2020:05:06 07:08:09")}, GPS_ENTRIES);
    EXPECT_EQ(readable_exif(good).tiff, good);
    EXPECT_TRUE(readable_exif(good).skipped.empty());

    std::string gps_outside = good;
    gps_outside[8 + 2 + 12 * 2 + 8] = '\x7F';  // IFD0's third entry is the GPS pointer: its offset low byte
    gps_outside[8 + 2 + 12 * 2 + 10] = '\x7F';
    const ReadableExif without_gps = readable_exif(gps_outside);
    EXPECT_TRUE(mentions(without_gps.skipped, "the GPS directory lies outside")) << without_gps.skipped.at(0);

    std::string count_too_large = good;
    count_too_large[8] = '\x40';  // IFD0 claims 64 entries
    EXPECT_THROW(readable_exif(count_too_large), std::runtime_error);
    EXPECT_THROW(readable_exif(std::string("II*\0\x40\0\0\0", 8)), std::runtime_error);
    EXPECT_THROW(readable_exif(std::string("MM\0\x2B\0\0\0\x08", 8)), std::runtime_error);
    EXPECT_THROW(readable_exif("II"), std::runtime_error);
}

// Exiftool stops reading a directory at an entry of unknown type. Such an entry, once an encoder sorts
// it first, would hide every other tag of the file from exiftool; it carries no value and is left out.
TEST(ExifStructureTest, EntriesOfUnknownTypeAreNotWrittenBack) {
    test::TempDir dir;
    const std::string path = dir / "image.jpg";
    const TiffEntry unknown_type{0x00FE, 0, 1, std::string(4, '\0'), std::nullopt};
    test::write_text_file(
        path, test::jpeg_with_exif(build_tiff({ascii_entry(0x010F, "Cam"), ascii_entry(0x0110, "Model 7"),
                                               test::short_entry(0x0112, 6), unknown_type},
                                              {ascii_entry(0x9003, "2020:05:06 07:08:09")}, GPS_ENTRIES)));
    const auto tags = [&] { return test::exiftool_tags({"-a", "-G1", "-EXIF:all"}, path); };
    const Json before = tags();
    ASSERT_TRUE(before.contains("ExifIFD:DateTimeOriginal")) << before.dump();
    ASSERT_TRUE(before.contains("GPS:GPSLatitude")) << before.dump();

    ExifEdit edit(path);
    edit.add_image_description(Json{{"VORLatitude", 47.5}});
    edit.write();

    const Json after = tags();
    for (const auto& [name, value] : before.items()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(after.contains(name)) << after.dump();
        EXPECT_EQ(after[name], value);
    }
    EXPECT_EQ(test::description_tag(path), (Json{{"VORLatitude", 47.5}}));
}

}  // namespace
}  // namespace vorlane
