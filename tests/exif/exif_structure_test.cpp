#include "exif/exif_structure.hpp"

#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <exiv2/exiv2.hpp>

#include "base/json_format.hpp"
#include "exif/exif_read.hpp"
#include "exif/exif_write.hpp"
#include "exif/jpeg_exif.hpp"
#include "support/exiftool.hpp"
#include "support/image_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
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
    const TiffEntry unknown_type{0x00FE, 0, 1, std::string(4, '\0'), std::nullopt};
    const std::vector<TiffEntry> primary = {ascii_entry(0x010F, "Cam"), ascii_entry(0x0110, "Model 7"),
                                            test::short_entry(0x0112, 6)};
    // The thumbnail directory as a Sony DSC-HX5V writes it: the entry of type 0 after its own entries.
    const std::vector<TiffEntry> thumbnail_directory = {
        test::short_entry(0x0103, 6), rational_entry(0x011A, {{72, 1}}), rational_entry(0x011B, {{72, 1}}),
        test::short_entry(0x0128, 2)};
    const struct {
        const char* name;
        std::vector<TiffEntry> ifd0, ifd1;
    } cases[] = {
        {"in the primary directory",
         [&] {
             auto entries = primary;
             entries.push_back(unknown_type);
             return entries;
         }(),
         thumbnail_directory},
        {"in the thumbnail directory", primary,
         [&] {
             auto entries = thumbnail_directory;
             entries.push_back(unknown_type);
             return entries;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "image.jpg";
        test::write_text_file(path,
                              test::jpeg_with_exif(build_tiff(c.ifd0, {ascii_entry(0x9003, "2020:05:06 07:08:09")},
                                                              GPS_ENTRIES, c.ifd1, test::tiny_jpeg())));
        const auto tags = [&] { return test::exiftool_tags({"-a", "-G1", "-EXIF:all"}, path); };
        const Json before = tags();
        ASSERT_TRUE(before.contains("ExifIFD:DateTimeOriginal")) << before.dump();
        ASSERT_TRUE(before.contains("GPS:GPSLatitude")) << before.dump();
        ASSERT_TRUE(before.contains("IFD1:Compression")) << before.dump();

        ExifEdit edit(path);
        edit.add_image_description(Json{{"VORLatitude", 47.5}});
        edit.write();

        const Json after = tags();
        for (const auto& [name, value] : before.items()) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(after.contains(name)) << after.dump();
            if (name == "IFD1:ThumbnailOffset") continue;  // moves with the new layout
            EXPECT_EQ(after[name], value);
        }
        EXPECT_EQ(test::description_tag(path), (Json{{"VORLatitude", 47.5}}));
    }
}

using EntrySet = std::set<std::pair<ExifDirectory, std::uint16_t>>;

// The same entries as the EXIF library decodes them, for comparison.
EntrySet decoded_entries(const std::string& tiff) {
    const std::map<std::string, ExifDirectory> directories = {{"Image", ExifDirectory::Primary},
                                                              {"Photo", ExifDirectory::Exif},
                                                              {"GPSInfo", ExifDirectory::Gps},
                                                              {"Iop", ExifDirectory::Interoperability},
                                                              {"Thumbnail", ExifDirectory::Thumbnail}};
    Exiv2::ExifData data;
    Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(tiff.data()),
                              static_cast<uint32_t>(tiff.size()));
    EntrySet out;
    for (const Exiv2::Exifdatum& datum : data) {
        const auto directory = directories.find(datum.groupName());
        if (directory != directories.end()) out.emplace(directory->second, datum.tag());
    }
    return out;
}

// The walk that checks a written image lost no tag must find exactly the entries the library decodes, in
// cameras' EXIF data and in data the library encoded itself.
TEST(ExifStructureTest, TheEntriesWalkedAreTheEntriesDecoded) {
    std::size_t files = 0;
    std::set<ExifDirectory> directories_seen;
    for (const auto& item : std::filesystem::directory_iterator(test::test_data_dir() + "/exif")) {
        if (item.path().extension() != ".jpg") continue;
        SCOPED_TRACE(item.path().string());
        const ImageFileStart start = read_image_file_start(item.path());
        const std::string_view block = jpeg_exif_data(start.bytes, start.header);
        if (block.empty()) continue;  // a file whose EXIF data lies elsewhere
        ++files;
        const std::string tiff = readable_exif(block).tiff;
        const auto walked = exif_entries(tiff);
        ASSERT_TRUE(walked);
        EXPECT_EQ(*walked, decoded_entries(tiff));
        EXPECT_TRUE(walked->count({ExifDirectory::Exif, 0x9003}));  // DateTimeOriginal, in every one of them
        for (const auto& [directory, tag] : *walked) directories_seen.insert(directory);

        Exiv2::ExifData data;
        const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(
            data, reinterpret_cast<const Exiv2::byte*>(tiff.data()), static_cast<uint32_t>(tiff.size()));
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, nullptr, 0, order, data);
        const std::string encoded(blob.begin(), blob.end());
        ASSERT_FALSE(encoded.empty());
        EXPECT_EQ(exif_entries(encoded), decoded_entries(encoded));
    }
    EXPECT_GE(files, 6u);
    EXPECT_EQ(directories_seen.size(), 5u);  // the samples have entries in every directory walked
}

TEST(ExifStructureTest, AStructureThatCannotBeWalkedGivesNoEntries) {
    std::string looped = build_tiff({ascii_entry(0x010F, "Cam")});
    looped.replace(8 + 2 + 12, 4, std::string("\x08\0\0\0", 4));  // the next directory is IFD0 again
    std::string outside = build_tiff({ascii_entry(0x010F, "Cam")});
    outside.replace(4, 4, std::string("\xF0\0\0\0", 4));
    for (const std::string& tiff : {looped, outside, std::string("II*\0"), std::string("XX*\0\x08\0\0\0")})
        EXPECT_FALSE(exif_entries(tiff));
}

// A description that pushes the EXIF data past one JPEG segment makes the encoder drop large tags; the
// write fails then, and the image keeps every tag.
TEST(ExifStructureTest, AWriteThatWouldDropATagFails) {
    test::TempDir dir;
    const std::string path = dir / "image.jpg";
    const std::string comment = "ASCII" + std::string(3, '\0') + std::string(30000, 'c');
    test::write_text_file(
        path, test::jpeg_with_exif(build_tiff(
                  {ascii_entry(0x010F, "Cam")},
                  {ascii_entry(0x9003, "2020:05:06 07:08:09"),
                   TiffEntry{0x9286, 7, static_cast<std::uint32_t>(comment.size()), comment, std::nullopt}})));
    const std::string before = test::read_text_file(path);
    ExifEdit edit(path);
    edit.add_image_description(Json{{"note", std::string(19000, 'd')}});
    edit.add_image_history(Json{{"history", std::string(19000, 'h')}});
    try {
        edit.write();
        FAIL() << "the write went through";
    } catch (const ExifError& error) {
        EXPECT_NE(std::string(error.what()).find("without dropping Exif.Photo.UserComment"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(test::read_text_file(path), before);
}

}  // namespace
}  // namespace vorlane
