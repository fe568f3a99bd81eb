/*
 * Checks what ExifEdit stores in image files by reading it back with exiftool, with ExifRead or
 * with both, so that a mistake shared by the writer and its own reader can still show. A test puts
 * a generated or sample image into the fixture's temporary folder, opens an ExifEdit on it, calls
 * add methods and then write(), and compares tags or bytes. Whatever serves as the "before" state
 * has to be taken ahead of write(), which changes the opened file itself unless it is given a
 * target. One exiftool helper parses a verbose dump for raw values and stored types, the other
 * lists what an edit must leave alone.
 */
#include "exif/exif_write.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string_view>

#include <gtest/gtest.h>
#include <unistd.h>

#include "exif/exif_read.hpp"
#include "support/exiftool.hpp"
#include "support/image_builder.hpp"
#include "support/run_program.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

using test::EXIF_DATA;

using test::exiftool;
using test::without_exif_segment;

// A tag as exiftool reads it: the value it shows (raw rationals in brackets) and the stored type.
struct StoredTag {
    std::string value;
    std::string type;  // "rational64u[3]", "string[24]", ...
};

// Every tag of the file's IFD0, Exif and GPS directories, from exiftool's verbose dump, where a tag
// shows as "| 2)  GPSLatitude = 33 30 0 (33/1 30/1 0/1)" and then "|     - Tag 0x0002 (24 bytes,
// rational64u[3]):".
std::map<std::string, StoredTag> exiftool_tags(const std::string& path) {
    // A tag spreads over two lines of the dump, so name carries it from the value line to the "-
    // Tag" line that follows. The map has no directory in its key: if two directories hold the
    // same tag name, the later one overwrites the earlier.
    const std::string dump = exiftool({"-v3", path}).out;
    std::map<std::string, StoredTag> tags;
    std::istringstream lines(dump);
    std::string line, name;
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of("| ");
        if (start == std::string::npos) continue;
        const std::string_view text = std::string_view(line).substr(start);
        // A value line has digits alone before ") ". The paren > 0 test is needed because an empty
        // prefix would pass the digit search as well. A digits-only prefix also proves that " = "
        // comes after the parenthesis, so the search in rest below finds it.
        const size_t paren = text.find(") ");
        const size_t equals = text.find(" = ");
        if (paren != std::string_view::npos && paren > 0 && equals != std::string_view::npos &&
            text.substr(0, paren).find_first_not_of("0123456789") == std::string_view::npos) {
            const std::string_view rest = text.substr(paren + 1);
            const size_t name_start = rest.find_first_not_of(' ');
            const size_t name_end = rest.find(" = ");
            name = std::string(rest.substr(name_start, name_end - name_start));
            tags[name].value = std::string(rest.substr(name_end + 3));
        } else if (!name.empty() && text.rfind("- Tag 0x", 0) == 0) {
            // Cuts out the type between "bytes, " (7 characters) and the closing "):" (2
            // characters), hence the 9. In "- Tag 0x0002 (24 bytes, rational64u[3]):" the match is
            // at 17 and the size is 40, so 40 - 17 - 9 = 14 characters remain: "rational64u[3]".
            const size_t type_start = text.find("bytes, ");
            if (type_start != std::string_view::npos && text.size() > type_start + 9)
                tags[name].type = std::string(text.substr(type_start + 7, text.size() - type_start - 9));
            // Forgets the tag once its type line has been seen, so a later "- Tag" line without a
            // value line of its own cannot overwrite this type.
            name.clear();
        }
    }
    return tags;
}

// What exiftool reads from a JPEG apart from the tags the edit below changes and the offsets that
// move with the EXIF layout; the thumbnail is compared by its bytes. Member order does not matter.
// PhotometricInterpretation is one of the strip tags EXIF does not record for JPEG-compressed images;
// the encoder drops those from IFD0.
nlohmann::json other_metadata(const std::string& path) {
    // -G1 puts the directory into each key, so tags of one name in IFD0 and IFD1 are compared
    // separately, and -n gives plain numbers instead of worded values. System:all is left out
    // because it describes the file itself, such as its size and modification time, which a write
    // changes.
    return test::exiftool_tags({"-G1", "-a", "-n", "-b", "-x", "System:all", "-x", "ImageDescription", "-x",
                                "Orientation", "-x", "ThumbnailOffset", "-x", "ExifByteOrder"},
                               path);
}

// copy_file refuses to overwrite, so a name can be used once per folder; a loop over samples has
// to pass a different name each time.
std::string copy_to(const test::TempDir& dir, const std::string& source, const std::string& name) {
    const std::string path = dir / name;
    fs::copy_file(source, path);
    return path;
}

// GoogleTest constructs a new fixture object for each test, so each test works with its own
// TempDir and file names may repeat between tests.
class ExifEditTest : public testing::Test {
protected:
    // Writes an image with none of the builder's tags set, for tests that want to see just the
    // tags they add themselves.
    std::string tiny(const std::string& name = "image.jpg") {
        const std::string path = dir_ / name;
        test::ImageBuilder().write(path);
        return path;
    }
    test::TempDir dir_;
};

TEST_F(ExifEditTest, WritesTheEncodingsExiftoolReadsBack) {
    const std::string path = tiny();
    // The values cover what JSON text can get wrong: a letter outside ASCII, a character outside
    // the 16-bit range, a negative number, nesting, false and null.
    Json description = {{"VORCaptureTime", "2021_03_04_10_11_12_345"},
                        {"VORSettingsUsername", "Zo\u00eb \U0001F697"},
                        {"VORLatitude", -33.5},
                        {"VORMetaTags", {{"strings", Json::array({{{"key", "a"}, {"value", "b"}}})}}},
                        {"VORDuplicate", false},
                        {"VORNothing", nullptr}};
    ExifEdit edit(path);
    // Latitude comes first here, while extract_lon_lat() below returns longitude first. The sign
    // goes into the reference tag: -33.5 becomes "S" with 33/1 30/1 0/10000000.
    edit.add_lat_lon(-33.5, 151.25);
    // The negative sign becomes altitude reference 1, and the third decimal is cut: 12.345 is
    // stored as 1234/100.
    edit.add_altitude(-12.345);
    // Directions are brought into the range from 0 up to but not including 360, so -90 is stored
    // as 270.
    edit.add_direction(-90);
    // The time is stored to the millisecond, cut and not rounded: 345678 microseconds become
    // ".345". That text has 23 characters, which with the NUL gives string[24].
    edit.add_date_time_original(DateTime(2021, 3, 4, 10, 11, 12, 345678));
    edit.add_orientation(6);
    edit.add_image_description(description);
    edit.add_image_history({{"history", 1}});
    edit.write();

    const auto tags = exiftool_tags(path);
    const struct {
        const char* name;
        const char* value;
        const char* type;
    } expected[] = {
        {"GPSVersionID", "2 3 0 0", "int8u[4]"},  // a new GPS directory carries its version
        {"GPSLatitudeRef", "S", "string[2]"},
        {"GPSLatitude", "33 30 0 (33/1 30/1 0/10000000)", "rational64u[3]"},
        {"GPSLongitudeRef", "E", "string[2]"},
        {"GPSLongitude", "151 15 0 (151/1 15/1 0/10000000)", "rational64u[3]"},
        {"GPSAltitudeRef", "1", "int8u[1]"},
        {"GPSAltitude", "12.34 (1234/100)", "rational64u[1]"},
        {"GPSImgDirectionRef", "T", "string[2]"},
        {"GPSImgDirection", "270 (27000/100)", "rational64u[1]"},
        {"DateTimeOriginal", "2021:03:04 10:11:12.345", "string[24]"},
        {"Orientation", "6", "int16u[1]"},
        {"ImageHistory", "{\"history\": 1}", "string[15]"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        // This has to stop the test when a tag is missing, since at() below would throw and hide
        // which tag it was.
        ASSERT_TRUE(tags.count(e.name));
        EXPECT_EQ(tags.at(e.name).value, e.value);
        EXPECT_EQ(tags.at(e.name).type, e.type);  // ASCII counts include the terminating NUL
    }

    // exiftool's JSON output is an array with one object per file, hence the [0].
    const Json read_back = Json::parse(exiftool({"-j", "-ImageDescription", path}).out)[0];
    const std::string text = read_back["ImageDescription"];
    // The doubled backslashes search for the escapes spelled out in ASCII. U+1F697 does not fit
    // into 16 bits and so takes the surrogate pair d83d de97. Comparing the two positions requires
    // the first "Zo" in the text to be the start of the escaped name.
    EXPECT_EQ(text.find("Zo\\u00eb \\ud83d\\ude97"), text.find("Zo"));
    // Without the cast, a byte from 0x80 up would be negative where char is signed and would pass
    // the comparison.
    EXPECT_TRUE(
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_EQ(Json::parse(text), description);
    EXPECT_EQ(tags.at("ImageDescription").type, "string[" + std::to_string(text.size() + 1) + "]");

    const ExifRead exif(path);
    // ExifRead sees what was stored, not what was passed in: the last three digits of the
    // microseconds are gone, and the altitude comes back as -12.34 with its sign restored from the
    // reference.
    EXPECT_EQ(exif.extract_capture_time(), DateTime(2021, 3, 4, 10, 11, 12, 345000));
    EXPECT_EQ(exif.extract_lon_lat(), std::make_pair(std::optional(151.25), std::optional(-33.5)));
    EXPECT_EQ(exif.extract_altitude().value(), -12.34);
    EXPECT_EQ(exif.extract_direction(), 270.0);
    EXPECT_EQ(exif.extract_orientation(), 6);
    EXPECT_EQ(Json::parse(exif.extract_image_description()), description);
}

TEST_F(ExifEditTest, BoundaryEncodings) {
    // Zero counts as south, west and below sea level, since N, E and reference 0 need a positive
    // value. For 8.123456789 the minutes are 0.123456789 * 60 = 7.40740734 and the seconds
    // 0.40740734 * 60 = 24.4444404. Adding 360 to -1e-20 gives exactly 360 in a double, which must
    // still end up as 0. The second argument of add_altitude is the denominator: 430.999 with 10
    // gives 4309/10. In the last case the stored time lacks the three zeros that the format ends
    // in.
    const struct {
        const char* what;
        std::function<void(ExifEdit&)> edit;
        std::map<std::string, std::string> values;  // exiftool's value text by tag name
        const char* printed;
    } cases[] = {
        {"zero position",
         [](ExifEdit& e) { e.add_lat_lon(0.0, 0.0); },
         {{"GPSLatitudeRef", "S"}, {"GPSLatitude", "0 0 0 (0/1 0/1 0/10000000)"}, {"GPSLongitudeRef", "W"}},
         ""},
        {"seconds truncated",
         [](ExifEdit& e) { e.add_lat_lon(47.5, 8.123456789); },
         {{"GPSLatitudeRef", "N"}, {"GPSLongitude", "8 7 24.4444404 (8/1 7/1 244444404/10000000)"}},
         ""},
        {"zero altitude",
         [](ExifEdit& e) { e.add_altitude(0); },
         {{"GPSAltitudeRef", "1"}, {"GPSAltitude", "0 (0/100)"}},
         ""},
        {"positive altitude",
         [](ExifEdit& e) { e.add_altitude(430.999, 10); },
         {{"GPSAltitudeRef", "0"}, {"GPSAltitude", "430.9 (4309/10)"}},
         ""},
        {"direction just below 360",
         [](ExifEdit& e) { e.add_direction(359.999); },
         {{"GPSImgDirection", "359.99 (35999/100)"}},
         ""},
        {"direction 360",
         [](ExifEdit& e) { e.add_direction(360, "M"); },
         {{"GPSImgDirection", "0 (0/100)"}, {"GPSImgDirectionRef", "M"}},
         ""},
        {"direction a hair below 0, 360 in floating point",
         [](ExifEdit& e) { e.add_direction(-1e-20); },
         {{"GPSImgDirection", "0 (0/100)"}},
         ""},
        {"orientation out of range",
         [](ExifEdit& e) { e.add_orientation(9); },
         {{"Orientation", "1"}},
         "Error value for orientation, value must be in range(1,9), setting to default 1\n"},
        {"own time format",
         [](ExifEdit& e) { e.add_date_time_original(DateTime(2021, 3, 4, 10, 11, 12), "%Y:%m:%d %H:%M:%S000"); },
         {{"DateTimeOriginal", "2021:03:04 10:11:12"}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tiny();
        ExifEdit edit(path);
        // The capture encloses the add call alone, so the text compared is what that call prints,
        // and output of write() does not count.
        test::capture_stdout();
        c.edit(edit);
        EXPECT_EQ(test::captured_stdout(), c.printed);
        edit.write();
        const auto tags = exiftool_tags(path);
        // Tags that a case does not list are not checked.
        for (const auto& [name, value] : c.values) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(tags.count(name));
            EXPECT_EQ(tags.at(name).value, value);
        }
        fs::remove(path);
    }
}

TEST_F(ExifEditTest, ChangesNothingButTheExifSegment) {
    // Files with XMP and IPTC (MWG), maker notes (Nikon), big-endian GPS (Apple), and no EXIF at all (olympus).
    for (const char* name :
         {"MWG.jpg", "Nikon D5000.jpg", "Apple.jpg", "GoPro.jpg", "Kodak_CX7530.jpg", "olympus-d320l.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = copy_to(dir_, EXIF_DATA + name, name);
        const std::string before = test::read_text_file(path);
        // Has to be read before the edit, because write() changes this same file.
        const nlohmann::json metadata_before = other_metadata(path);
        ExifEdit edit(path);
        edit.add_image_description({{"VORSettingsUsername", "x"}});
        edit.add_orientation(3);
        edit.write();
        const std::string after = test::read_text_file(path);
        // Guards the comparisons that follow, which a write that did nothing would pass.
        EXPECT_NE(after, before);
        EXPECT_EQ(without_exif_segment(after), without_exif_segment(before));
        // Every other tag, maker notes, XMP and IPTC included, reads as before.
        EXPECT_EQ(other_metadata(path), metadata_before);
        const ExifRead exif(path);
        EXPECT_EQ(exif.extract_image_description(), "{\"VORSettingsUsername\": \"x\"}");
        EXPECT_EQ(exif.extract_orientation(), 3);
    }
    // Nothing is left beside the images.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Readers add SubSecTimeOriginal (else SubSecTimeDigitized or SubSecTime) to a DateTimeOriginal without a
// fraction: what was there must not move the time written.
TEST_F(ExifEditTest, SubSecondsAgreeWithTheTimeWritten) {
    // The expected "000" is an explicit zero fraction: with the old "500" left in place the new
    // time would read as 10:00:01.500. Where just the digitized tag or one in the first directory
    // exists, a SubSecTimeOriginal of "000" is added so that readers do not fall back to it. If
    // the format has no fraction, the time's own milliseconds go there, 250000 microseconds as
    // "250".
    const DateTime whole(2021, 3, 4, 10, 0, 1);
    const struct {
        const char* name;
        test::ImageBuilder image;
        DateTime written;
        const char* format;
        const char* read;         // the capture time read back
        const char* sub_seconds;  // exiftool's SubSecTimeOriginal after; empty: none
    } cases[] = {
        {"sub-seconds of the old time", test::ImageBuilder().capture_time("2021:03:04 09:00:00").subsec("500"),
         whole, "%Y:%m:%d %H:%M:%S.%f", "2021-03-04 10:00:01", "000"},
        {"digitized sub-seconds only",
         test::ImageBuilder().capture_time("2021:03:04 09:00:00").tag("Exif.Photo.SubSecTimeDigitized", "7"),
         whole, "%Y:%m:%d %H:%M:%S.%f", "2021-03-04 10:00:01", "000"},
        {"sub-seconds in the first directory",
         test::ImageBuilder().capture_time("2021:03:04 09:00:00").tag("Exif.Image.0x9291", "9", "Ascii"), whole,
         "%Y:%m:%d %H:%M:%S.%f", "2021-03-04 10:00:01", "000"},
        {"a format without fractions", test::ImageBuilder().capture_time("2021:03:04 09:00:00").subsec("5"),
         whole.plus_microseconds(250000), "%Y:%m:%d %H:%M:%S000", "2021-03-04 10:00:01.250000", "250"},
        {"no sub-seconds, none added", test::ImageBuilder().capture_time("2021:03:04 09:00:00"), whole,
         "%Y:%m:%d %H:%M:%S.%f", "2021-03-04 10:00:01", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ / "image.jpg";
        c.image.write(path);
        ExifEdit edit(path);
        edit.add_date_time_original(c.written, c.format);
        edit.write();
        EXPECT_EQ(ExifRead(path).extract_capture_time()->str(), c.read);
        // exiftool gives "000" as text and 250 as a number.
        const Json tags = test::exiftool_tags({"-SubSecTimeOriginal"}, path);
        // Brings the three possible outcomes to text for one comparison: a missing tag becomes "",
        // a string stays as it is, and the number 250 is dumped as "250".
        const Json sub_seconds = tags.contains("SubSecTimeOriginal") ? tags["SubSecTimeOriginal"] : Json("");
        EXPECT_EQ(sub_seconds.is_string() ? sub_seconds.get<std::string>() : sub_seconds.dump(), c.sub_seconds);
        fs::remove(path);
    }
}

// Every camera sample, read by exiftool before and after a description is written: nothing else changes.
TEST_F(ExifEditTest, EverySampleKeepsEveryTag) {
    std::size_t samples = 0;
    for (const auto& entry : fs::directory_iterator(EXIF_DATA)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".jpg") && !name.ends_with(".tif")) continue;
        SCOPED_TRACE(name);
        ++samples;
        const std::string path = copy_to(dir_, entry.path().string(), name);
        const Json before = other_metadata(path);
        ExifEdit edit(path);
        edit.add_image_description({{"VORSettingsUsername", "x"}});
        edit.write();
        const Json after = other_metadata(path);
        // Walks the tags from before, so a tag that the write adds does not fail the test, but a
        // lost or changed one does.
        for (const auto& [tag, value] : before.items()) {
            SCOPED_TRACE(tag);
            if (tag.ends_with(":StripOffsets")) continue;  // where the data lies in the new layout
            // A lost tag is compared as "(lost)" and not asserted, so the remaining tags of the
            // sample are still checked.
            EXPECT_EQ(after.contains(tag) ? after[tag] : Json("(lost)"), value);
        }
    }
    // Without the count, an empty or incomplete sample folder would let the loop pass having
    // checked little or nothing.
    EXPECT_EQ(samples, 9u);
}

TEST_F(ExifEditTest, WritingToAnotherTargetLeavesTheSourceAlone) {
    const std::string source = copy_to(dir_, EXIF_DATA + "Apple.jpg", "source.jpg");
    const std::string original = test::read_text_file(source);
    ExifEdit edit(source);
    edit.add_orientation(8);
    edit.write(dir_ / "target.jpg");
    EXPECT_EQ(test::read_text_file(source), original);
    EXPECT_EQ(ExifRead(dir_ / "target.jpg").extract_orientation(), 8);
    // The target has to be a full copy of the source outside the EXIF segment, not just a file
    // with the right tags.
    EXPECT_EQ(without_exif_segment(test::read_text_file(dir_ / "target.jpg")), without_exif_segment(original));

    // The same edit can be written more than once. A target in a folder that does not exist gives
    // an ExifError and leaves the source untouched.
    EXPECT_THROW(edit.write(dir_ / "no_such_folder/target.jpg"), ExifError);
    EXPECT_EQ(test::read_text_file(source), original);
}

TEST_F(ExifEditTest, DataTooLargeForTheSegmentFailsAndKeepsTheImage) {
    // The camera's EXIF data (with maker notes and thumbnail) takes about 7 KB of the 64 KB segment.
    const std::string path = copy_to(dir_, EXIF_DATA + "Nikon D5000.jpg", "large.jpg");
    const std::string before = test::read_text_file(path);
    // 60000 characters would fit into the segment alone but not together with the camera's 7 KB,
    // while 70000 are too many by themselves.
    for (const size_t size : {60000, 70000}) {
        SCOPED_TRACE(size);
        ExifEdit edit(path);
        edit.add_image_description({{"VORMetaTags", std::string(size, 'x')}});
        EXPECT_THROW(edit.write(), ExifError);
        EXPECT_EQ(test::read_text_file(path), before);
    }
    ExifEdit edit(path);
    edit.add_image_description({{"VORMetaTags", std::string(30000, 'x')}});
    edit.write();
    const ExifRead exif(path);
    // The 19 characters are the JSON around the value: 13 for the quoted key, 2 for the colon and
    // space, 2 quotes and 2 braces.
    EXPECT_EQ(exif.extract_image_description().size(), 30000 + 19u);
    EXPECT_EQ(exif.extract_make(), "NIKON CORPORATION");
}

TEST_F(ExifEditTest, TheLastWriterWins) {
    const std::string path = tiny();
    ExifEdit first(path);
    // Both edits must be open before the first write. The second then holds the EXIF data from
    // before the orientation was set, and its write puts that state back: the orientation reads as
    // 1, not 3.
    ExifEdit second(path);
    first.add_orientation(3);
    first.write();
    second.add_image_history({{"b", 2}});
    second.write();
    const ExifRead exif(path);
    EXPECT_EQ(exif.extract_orientation(), 1);
    EXPECT_EQ(exif.extract_image_history(), "{\"b\": 2}");
}

// The temporary file beside a photo is named after it; a name of the longest length a folder allows
// must still leave room for the temporary one.
TEST_F(ExifEditTest, PhotosWithTheLongestNamesAreWritten) {
    for (const std::size_t length : {233u, 234u, 255u}) {
        SCOPED_TRACE(length);
        // Four characters go to ".jpg", so the whole file name has exactly the given length.
        const std::string path = tiny(std::string(length - 4, 'n') + ".jpg");
        ExifEdit edit(path);
        edit.add_image_history({{"length", length}});
        EXPECT_NO_THROW(edit.write());
        EXPECT_EQ(ExifRead(path).extract_image_history(), "{\"length\": " + std::to_string(length) + "}");
    }
    // Counts the folder's entries: the three images and nothing else, so a temporary file left
    // behind would make it four.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 3);
}

TEST_F(ExifEditTest, UnchangedImageWithoutExifStaysAsItWas) {
    const std::string path = tiny();
    const std::string before = test::read_text_file(path);
    // Without any add call, write() must not even insert an empty EXIF segment, as the bytes are
    // compared as a whole.
    ExifEdit(path).write();
    EXPECT_EQ(test::read_text_file(path), before);
}

TEST_F(ExifEditTest, ImageWithAnEmptyThumbnailCanBeWritten) {
    const std::string path = dir_ / "empty_thumbnail.jpg";
    // The thumbnail directory declares a JPEG thumbnail at offset 0 with length 0, so there are
    // entries but no image data behind them.
    test::ImageBuilder()
        .make("Cam")
        .tag("Exif.Thumbnail.Compression", "6")
        .tag("Exif.Thumbnail.JPEGInterchangeFormat", "0", "Long")
        .tag("Exif.Thumbnail.JPEGInterchangeFormatLength", "0", "Long")
        .write(path);
    ExifEdit edit(path);
    edit.add_orientation(2);
    edit.write();
    const ExifRead exif(path);
    EXPECT_EQ(exif.extract_orientation(), 2);
    EXPECT_EQ(exif.extract_make(), "Cam");
}

TEST_F(ExifEditTest, TiffIsRewrittenThroughTheLibrary) {
    const std::string path = copy_to(dir_, EXIF_DATA + "ExifTool.tif", "image.tif");
    ExifEdit edit(path);
    edit.add_image_description({{"VORLatitude", 1.5}});
    edit.add_lat_lon(47.5, -8.25);
    edit.write();
    const ExifRead exif(path);
    EXPECT_EQ(exif.extract_image_description(), "{\"VORLatitude\": 1.5}");
    EXPECT_EQ(exif.extract_make(), "Canon");
    EXPECT_EQ(exif.extract_lon_lat(), std::make_pair(std::optional(-8.25), std::optional(47.5)));
    // A TIFF file has no separate EXIF segment to cut out and compare, so the test looks at tags:
    // one that was there before and the new position. -n makes exiftool give the latitude as the
    // number 47.5 instead of degrees, minutes and seconds.
    const Json tags = Json::parse(exiftool({"-j", "-n", "-Make", "-GPSLatitude", path}).out)[0];
    EXPECT_EQ(tags["Make"], "Canon");
    EXPECT_EQ(tags["GPSLatitude"], 47.5);
}

TEST_F(ExifEditTest, BrokenFilesFailOnOpening) {
    for (const auto& [name, bytes] : test::broken_jpegs()) {
        SCOPED_TRACE(name);
        const std::string path = dir_ / name;
        test::write_text_file(path, bytes);
        // The constructor itself must throw, and the message must contain the path so that a user
        // can tell which image failed. ADD_FAILURE does not end the test, so the check that the
        // file kept its bytes still runs.
        try {
            ExifEdit edit(path);
            ADD_FAILURE() << "no error";
        } catch (const ExifError& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
        EXPECT_EQ(test::read_text_file(path), bytes);
    }
    EXPECT_THROW(ExifEdit(dir_ / "missing.jpg"), ExifError);

    // A source that disappears before writing is a write error, not a crash.
    const std::string path = tiny("gone.jpg");
    // Opened while the file still exists, so the error expected below can come from write() alone.
    ExifEdit edit(path);
    fs::remove(path);
    EXPECT_THROW(edit.write(), ExifError);
}

}  // namespace
}  // namespace vorlane
