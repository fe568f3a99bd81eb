// Runs of extract_import_meta_data on temporary import folders: the property files, markers and messages
// it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/json_format.hpp"
#include "log_store/processing.hpp"
#include "support/image_builder.hpp"
#include "support/log_files.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/text_search.hpp"
#include "version.hpp"

namespace vorlane {
namespace {

using test::names_in;

namespace fs = std::filesystem;
using test::contains;
using test::count_of;
using test::file_exists;
using test::ProgramResult;
using test::read_text_file;
using test::TempDir;
using Args = std::vector<std::string>;

using test::EXIF_DATA;
// JSON text and not a value, so that tests can splice it into larger literals. It is the bare
// object: each user supplies the list brackets around it, and a comma where more tags follow.
const std::string VERSION_TAG = std::string(R"({"key": "vorlane_tools_version", "value": ")") + VERSION + "\"}";

// Gives the path only, for tests that look at the raw text of the file or at whether it exists.
std::string property_file(const std::string& image) {
    return test::log_file(image, "import_meta_data_process.json");
}

// Parses the file anew on each call, so the result after a rerun is the new record.
Json properties(const std::string& image) { return test::read_log_record(image, "import_meta_data_process.json"); }

// The temporary folder images_ is itself the import folder, and home_ is a separate one handed to
// the program's environment. Both are new for each test, so no marker or setting passes from one
// test to the next.
class ImportMetaTest : public ::testing::Test {
protected:
    // Takes the arguments by value because it puts the subcommand in front of them. Tests with an
    // import path of their own call this directly; an empty working_dir leaves the default of the
    // run options in place.
    ProgramResult run(Args args, const std::string& working_dir = "") const {
        args.insert(args.begin(), {"--advanced", "extract_import_meta_data"});
        test::RunOptions options = test::isolated_options(home_.path());
        if (!working_dir.empty()) options.working_dir = working_dir;
        return test::run_tool(args, options);
    }
    // Adds the import path in front and leaves the subcommand to run(), so the final order is
    // subcommand, import path, then the caller's options.
    ProgramResult run_on_images(Args args) const {
        args.insert(args.begin(), {"--import_path", images_.path()});
        return run(args);
    }

    TempDir home_;
    TempDir images_;
};

TEST_F(ImportMetaTest, RecordsMakeModelOrientationAndTheVersionTag) {
    const std::string image = images_ / "a.jpg";
    test::ImageBuilder().make("Cam").model("M1").orientation(6).write(image);

    const ProgramResult result = run_on_images({});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(result.out,
              "Running import_meta_data_process for 1 images, skipping 0 images.\nSub process ended\n");
    // Compares the raw text, which fixes the member order, the indent and the missing newline at
    // the end as well as the values.
    EXPECT_EQ(read_text_file(property_file(image)),
              "{\n"
              "    \"VOROrientation\": 6,\n"
              "    \"VORDeviceMake\": \"Cam\",\n"
              "    \"VORDeviceModel\": \"M1\",\n"
              "    \"VORMetaTags\": {\n"
              "        \"strings\": [\n"
              "            {\n"
              "                \"key\": \"vorlane_tools_version\",\n"
              "                \"value\": \"" +
                  std::string(VERSION) +
                  "\"\n"
                  "            }\n"
                  "        ]\n"
                  "    }\n"
                  "}");
    const auto names = names_in(log_rootpath(image));
    // Asserts the count because the lines below index into the list. Exactly three also means that
    // no failure marker or other file was left behind.
    ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
    EXPECT_EQ(names[0], "import_meta_data_process.json");
    EXPECT_EQ(names[1], "import_meta_data_process_success");
    // The rest of this name changes from run to run, so only its fixed part and a leading 2 are
    // checked.
    EXPECT_TRUE(names[2].starts_with("import_meta_data_process_success_2")) << names[2];
}

// Camera files from several makers: the values match what an independent reader saw in them, and the
// step leaves every image byte as it was.
TEST_F(ImportMetaTest, RealCameraFilesGiveTheirMakeModelAndOrientation) {
    std::ifstream in(EXIF_DATA + "expected.json");
    const Json expected = Json::parse(in);
    // Works on copies, so the source files stay as they were and can serve as the reference for
    // the byte comparison below.
    for (const Json& file : expected["files"])
        fs::copy_file(EXIF_DATA + file["file"].get<std::string>(), images_ / file["file"].get<std::string>());

    const ProgramResult result = run_on_images({});
    // Without a successful run there may be no records, and the loop below would fail on each file
    // in turn instead of showing the output once.
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    for (const Json& file : expected["files"]) {
        const std::string name = file["file"];
        SCOPED_TRACE(name);
        const Json record = properties(images_ / name);
        // The three values are compared with the listed ones as JSON, so the type has to agree
        // too: an orientation stored as text would not match a number.
        EXPECT_EQ(record["VOROrientation"], file["orientation"]);
        EXPECT_EQ(record["VORDeviceMake"], file["make"]);
        EXPECT_EQ(record["VORDeviceModel"], file["model"]);
        EXPECT_EQ(record["VORMetaTags"], Json::parse(R"({"strings": [)" + VERSION_TAG + "]}"));
        // The step writes its results into the log folder, so the image in the import folder must
        // still equal its source byte for byte.
        EXPECT_EQ(read_text_file(images_ / name), read_text_file(EXIF_DATA + name));
    }
}

// An image whose EXIF cannot be read still succeeds, with what the options and the step add; one
// without EXIF answers with the reader's defaults; a tag that cannot be understood is left out.
TEST_F(ImportMetaTest, UnreadableAndMissingExifStillSucceed) {
    const auto broken = test::broken_jpegs();
    for (const auto& [name, bytes] : broken) test::write_text_file(images_ / name, bytes);
    const std::string plain = images_ / "plain.jpg";
    test::write_text_file(plain, test::tiny_jpeg());
    const std::string odd = images_ / "odd_orientation.jpg";
    // Stores the orientation as text where a number belongs, next to a make that can be read, to
    // show that one bad tag does not cost the others.
    test::ImageBuilder().tag("Exif.Image.Orientation", "upright", "Ascii").make("Cam").write(odd);

    // The run needs --verbose for the warnings checked below. The model option gives even the
    // unreadable images one property of their own to record.
    const ProgramResult result = run_on_images({"--verbose", "--device_model", "X"});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    for (const auto& [name, bytes] : broken) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(contains(result.out, "Warning, EXIF could not be read for image " + images_ / name +
                                             ", import properties not read.\n"))
            << result.out;
        // No defaults here: where the EXIF cannot be read at all, orientation and make are absent,
        // unlike for the plain image below.
        EXPECT_EQ(properties(images_ / name),
                  Json::parse(R"({"VORDeviceModel": "X", "VORMetaTags": {"strings": [)" + VERSION_TAG + "]}}"));
    }
    // Reading worked but found nothing, so the orientation becomes 1 and the make "none". The
    // model shows X because the option replaces the default.
    EXPECT_EQ(properties(plain),
              Json::parse(R"({"VOROrientation": 1, "VORDeviceMake": "none", "VORDeviceModel": "X",
                              "VORMetaTags": {"strings": [)" +
                          VERSION_TAG + "]}}"));
    EXPECT_TRUE(contains(result.out, "Warning, image orientation tag not in EXIF.\n")) << result.out;
    // The orientation is missing altogether instead of falling back to 1. The texts are compared,
    // so the order of the members counts as well.
    EXPECT_EQ(properties(odd).dump(),
              Json::parse(R"({"VORDeviceMake": "Cam", "VORDeviceModel": "X", "VORMetaTags": {"strings": [)" +
                          VERSION_TAG + "]}}")
                  .dump());
}

// Options replace the EXIF values where they stand and add the rest in a fixed order; the import date
// comes first among the meta tags because it is added first.
TEST_F(ImportMetaTest, OptionsReplaceInPlaceAndAddInOrder) {
    const std::string image = images_ / "sub/a.jpg";
    fs::create_directories(images_ / "sub");
    test::ImageBuilder().make("Cam").model("M1").orientation(3).write(image);

    // Taken just before the run, in milliseconds since the epoch, the unit of the import date.
    // With the time taken after the run it brackets a value that cannot be known in advance.
    const auto before =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The arguments include several edge cases: an empty make, which must still replace "Cam"; an
    // accuracy with a leading blank; a custom value "A,1", of which only the part before the comma
    // is kept; and a final semicolon, which must not count as an empty entry.
    const ProgramResult result =
        run_on_images({"--orientation", "90", "--device_make", "", "--GPS_accuracy", " 2.5", "--camera_uuid",
                       "cam-7", "--add_file_name", "--add_import_date", "--custom_meta_data",
                       "random_name1,double,12.34;random_name2,long,1234;lane,string,A,1;wet,boolean,Yes;"});
    const auto after =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;

    Json record = properties(image);
    const Json date = record["VORMetaTags"]["dates"][0]["value"];
    // Has to hold before the value is read as an integer below; the check also rules out a date
    // written as text or with a fraction.
    ASSERT_TRUE(date.is_number_integer()) << date;
    EXPECT_GE(date.get<std::int64_t>(), before);
    EXPECT_LE(date.get<std::int64_t>(), after);
    // Once its range is checked, the changing date is set to 0, so that the rest of the record can
    // be compared as fixed text.
    record["VORMetaTags"]["dates"][0]["value"] = 0;
    // The angle 90 becomes the EXIF orientation 8 and replaces the 3 of the image. Orientation,
    // make and model keep their places at the front. In the strings the version tag comes before
    // the custom "lane", so the step adds its own tag first.
    EXPECT_EQ(record.dump(), Json::parse(R"({
        "VOROrientation": 8, "VORDeviceMake": "", "VORDeviceModel": "M1",
        "VORMetaTags": {"dates": [{"key": "import_date", "value": 0}],
                        "strings": [)" + VERSION_TAG +
                                         R"(, {"key": "lane", "value": "A"}],
                        "doubles": [{"key": "random_name1", "value": 12.34}],
                        "longs": [{"key": "random_name2", "value": 1234}],
                        "booleans": [{"key": "wet", "value": true}]},
        "VORGPSAccuracyMeters": 2.5, "VORCameraUUID": "cam-7", "VORFilename": ")" +
                                         images_.path() + R"(/sub/a.jpg"})")
                                 .dump());
}

// The meta tags of ImageHistory (as the interpolation and CSV commands leave them) come back and are
// extended; a history that is not a JSON object is ignored and the tags come after the option members.
TEST_F(ImportMetaTest, ImageHistoryTagsAreKept) {
    const std::string interpolated = images_ / "interpolated.jpg";
    // The history is a JSON object with one boolean tag, in the same layout as the meta tags of a
    // record.
    test::ImageBuilder()
        .make("Cam")
        .image_history(R"({"booleans": [{"key": "interpolated_gps", "value": true}]})")
        .write(interpolated);
    const std::string foreign = images_ / "foreign.jpg";
    test::ImageBuilder().make("Cam").image_history("edited by hand").write(foreign);

    // Both images go through the same run with one option, whose place in the records shows when
    // the meta tags were added.
    ASSERT_EQ(run_on_images({"--camera_uuid", "c"}).exit_status, 0);
    // The tags from the history come in with the EXIF values, so they stand before the camera
    // UUID, and the version tag is added to the existing object as a new list.
    EXPECT_EQ(properties(interpolated).dump(),
              Json::parse(R"({"VOROrientation": 1, "VORDeviceMake": "Cam", "VORDeviceModel": "none",
                  "VORMetaTags": {"booleans": [{"key": "interpolated_gps", "value": true}], "strings": [)" +
                          VERSION_TAG + R"(]}, "VORCameraUUID": "c"})")
                  .dump());
    // With no usable history the meta tags are created when the version tag is added, after the
    // option members, so here they follow the camera UUID.
    EXPECT_EQ(properties(foreign).dump(),
              Json::parse(R"({"VOROrientation": 1, "VORDeviceMake": "Cam", "VORDeviceModel": "none",
                  "VORCameraUUID": "c", "VORMetaTags": {"strings": [)" +
                          VERSION_TAG + R"(]}})")
                  .dump());
}

// A history nested deeper than the program reads JSON is not JSON to it: 4,000 levels used to exhaust
// the stack of the property file writer.
TEST_F(ImportMetaTest, ImageHistoryNestedTooDeepIsIgnored) {
    // 65 levels are already refused, which tests close to the limit; 4000 is the depth that would
    // show trouble with recursion.
    for (const int depth : {65, 4000}) {
        SCOPED_TRACE(depth);
        const std::string image = images_ / ("deep" + std::to_string(depth) + ".jpg");
        // The enclosing object is a level itself, so the arrays make up one fewer than the depth:
        // for 65 there are 64 brackets on each side.
        const auto levels = static_cast<size_t>(depth - 1);
        test::ImageBuilder()
            .make("Cam")
            .image_history(R"({"a": )" + std::string(levels, '[') + std::string(levels, ']') + "}")
            .write(image);
    }
    const ProgramResult result = run_on_images({"--rerun"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    for (const int depth : {65, 4000}) {
        // The same record as for an image without any history: the text is dropped whole, with no
        // part of it kept, and the image does not fail.
        EXPECT_EQ(properties(images_ / ("deep" + std::to_string(depth) + ".jpg")),
                  Json::parse(R"({"VOROrientation": 1, "VORDeviceMake": "Cam", "VORDeviceModel": "none",
                      "VORMetaTags": {"strings": [)" +
                              VERSION_TAG + "]}}"));
    }
}

TEST_F(ImportMetaTest, FileNameIsShapedByTheExclusionOptions) {
    // Lies in a subfolder so that cutting off the import folder leaves a path with a separator in
    // it, which the rows can then check.
    const std::string image = images_ / "sub/a.jpg";
    test::write_text_file(image, test::tiny_jpeg());
    const std::string parent = fs::path(images_.path()).parent_path().string();
    const std::string folder = fs::path(images_.path()).filename().string();
    // The expected name under --windows_path: the whole path with each slash turned into a
    // backslash.
    std::string windows_image = image;
    std::replace(windows_image.begin(), windows_image.end(), '/', '\\');
    // The rows run from the whole path to the bare name. A slash at the end of the import or
    // excluded folder must not leave a separator at the front of the result. The relative import
    // path works because that row runs in the parent folder. The row with two characters cut off
    // is a prefix of the text but not a folder on the path, so comparing characters alone would
    // wrongly shorten the name.
    const struct {
        Args args;
        std::string working_dir;
        std::string file_name;
    } cases[] = {
        {{"--import_path", images_.path()}, "", image},
        {{"--import_path", images_.path(), "--exclude_import_path"}, "", "sub/a.jpg"},
        {{"--import_path", images_.path() + "/", "--exclude_import_path", "--windows_path"}, "", "sub\\a.jpg"},
        // A relative import path names the same folder.
        {{"--import_path", folder, "--exclude_import_path"}, parent, "sub/a.jpg"},
        {{"--import_path", images_.path(), "--exclude_path", parent}, "", folder + "/sub/a.jpg"},
        {{"--import_path", images_.path(), "--exclude_path", images_ / "sub/"}, "", "a.jpg"},
        // A folder the image is not in, or a part of a folder name, leaves the path whole.
        {{"--import_path", images_.path(), "--exclude_path", images_.path().substr(0, images_.path().size() - 2)},
         "",
         image},
        {{"--import_path", images_.path(), "--windows_path"}, "", windows_image},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Args args = c.args;
        // All rows use the same image, so without --rerun the second row would skip it and the
        // check would see the name from the first.
        args.insert(args.end(), {"--add_file_name", "--rerun"});
        const ProgramResult result = run(args, c.working_dir);
        ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
        EXPECT_EQ(properties(image)["VORFilename"], c.file_name);
    }
}

// A value that does not convert to its type is reported once and left out; the images still succeed.
TEST_F(ImportMetaTest, UnconvertibleCustomValueIsReportedOnceAndLeftOut) {
    // Two images, so that a message given once per image would be counted twice below.
    for (const char* name : {"a.jpg", "b.jpg"}) test::write_text_file(images_ / name, test::tiny_jpeg());
    const ProgramResult result =
        run_on_images({"--custom_meta_data", "lane,long,12.5;wet,boolean,maybe;road,string,A1"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    // The message names the type by its list in the record, "longs", and not by the word "long"
    // used in the option.
    EXPECT_EQ(count_of(result.out,
                       "Error, meta value 12.5 can not be casted to the specified type longs and will therefore "
                       "not be added.\n"),
              1u)
        << result.out;
    EXPECT_EQ(count_of(result.out, "Error, meta value maybe can not be casted to the specified type booleans"),
              1u);
    for (const char* name : {"a.jpg", "b.jpg"}) {
        // The good entry is kept although it follows two bad ones, and the refused values leave no
        // empty "longs" or "booleans" lists behind.
        EXPECT_EQ(properties(images_ / name)["VORMetaTags"],
                  Json::parse(R"({"strings": [)" + VERSION_TAG + R"(, {"key": "road", "value": "A1"}]})"));
    }
}

// Options the step cannot use stop it before any image is touched, with a message naming the value.
TEST_F(ImportMetaTest, UnusableOptionsStopBeforeAnyImage) {
    // A good image has to be there, since otherwise its missing log folder would prove nothing.
    test::write_text_file(images_ / "a.jpg", test::tiny_jpeg());
    // "nan" is refused although number parsers commonly accept it. In the entries, "float" is not
    // among the types, "a,string" lacks its value and "String" fails because the types are matched
    // with their case. The good first entry in the third row does not save the list.
    const struct {
        Args args;
        const char* message;
    } cases[] = {
        {{"--GPS_accuracy", "five"}, "Error, GPS accuracy five is not a number of metres, exiting...\n"},
        {{"--GPS_accuracy", "nan"}, "Error, GPS accuracy nan is not a number of metres, exiting...\n"},
        {{"--custom_meta_data", "a,string,x;b,float,1.5"},
         "Error, custom meta data entry \"b,float,1.5\" is not of the form name,type,value with one of the "
         "types string, double, long, date, boolean, exiting...\n"},
        {{"--custom_meta_data", "a,string"}, "Error, custom meta data entry \"a,string\" is not of the form"},
        {{"--custom_meta_data", "a,String,x"}, "Error, custom meta data entry \"a,String,x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ProgramResult result = run_on_images(c.args);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_TRUE(contains(result.out, c.message)) << result.out;
        // The line that counts the images must not appear either, so the options are checked
        // before the work starts.
        EXPECT_FALSE(contains(result.out, "Running import_meta_data_process")) << result.out;
        // The rows share one folder, so a row that left logs behind would also make the rows after
        // it fail.
        EXPECT_FALSE(fs::exists(images_ / ".vorlane"));
    }
}

TEST_F(ImportMetaTest, MissingImportFolderIsNamedInTheMessage) {
    const ProgramResult result = run({"--import_path", images_ / "missing"});
    EXPECT_EQ(result.exit_status, 1);
    // This step writes the message to standard output, where the tests look for its other errors
    // too.
    EXPECT_EQ(result.out, "Error, import directory " + images_ / "missing" + " does not exist, exiting...\n");
}

TEST_F(ImportMetaTest, SecondRunTakesOnlyWhatIsLeftUnlessRerun) {
    const std::string done = images_ / "done.jpg";
    const std::string uploaded = images_ / "uploaded.jpg";
    for (const auto& image : {done, uploaded}) test::write_text_file(image, test::tiny_jpeg());
    // Sets the marker of a finished upload by hand; no upload is run.
    test::write_text_file(log_rootpath(uploaded) + "/upload_success", "");

    ASSERT_EQ(run_on_images({}).exit_status, 0);
    EXPECT_TRUE(file_exists(property_file(done)));
    // The first run already passes over the uploaded image, although it has no record from this
    // step.
    EXPECT_FALSE(file_exists(property_file(uploaded)));

    const ProgramResult again = run_on_images({"--camera_uuid", "c"});
    EXPECT_EQ(again.exit_status, 0);
    // The two are skipped for different reasons: one was done by the first run, the other was
    // uploaded. The count does not tell them apart.
    EXPECT_EQ(again.out,
              "Running import_meta_data_process for 0 images, skipping 2 images.\n"
              "No images to run import meta data process\n"
              "If the images have already been processed and not yet uploaded, they can be processed again, by "
              "passing the argument --rerun\n"
              "Sub process ended\n");
    // The option was given to a run that skipped the image, so the old record must stand
    // unchanged.
    EXPECT_FALSE(properties(done).contains("VORCameraUUID"));

    const ProgramResult rerun = run_on_images({"--camera_uuid", "c", "--rerun"});
    // --rerun brings back the processed image but not the uploaded one, hence one taken and one
    // skipped.
    EXPECT_TRUE(contains(rerun.out, "Running import_meta_data_process for 1 images, skipping 1 images.\n"));
    EXPECT_EQ(properties(done)["VORCameraUUID"], "c");
    EXPECT_FALSE(file_exists(property_file(uploaded)));
}

// Names outside ASCII, in UTF-8 or in a single-byte code page, get their own log roots and a readable
// file name in the record.
TEST_F(ImportMetaTest, NonAsciiAndNonUtf8FileNames) {
    // The same letter in two encodings: here it is the two bytes C3 A9 of UTF-8, in the next name
    // the single byte E9, which is not valid UTF-8 on its own.
    const std::string utf8 = images_ / "caf\xC3\xA9.jpg";
    const std::string latin1 = images_ / "\xE9t\xE9.jpg";
    for (const auto& image : {utf8, latin1}) test::write_text_file(image, test::tiny_jpeg());

    const ProgramResult result = run_on_images({"--add_file_name", "--exclude_import_path"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(properties(utf8)["VORFilename"], "caf\xC3\xA9.jpg");
    // Each byte E9 is recorded as the UTF-8 pair C3 A9, since JSON text cannot hold the lone byte.
    EXPECT_EQ(properties(latin1)["VORFilename"], "\xC3\xA9t\xC3\xA9.jpg");
    EXPECT_TRUE(contains(read_text_file(property_file(utf8)), "\"caf\\u00e9.jpg\""));
    // The log folder keeps the original bytes of the name: the conversion applies to the recorded
    // value and not to paths on disk.
    EXPECT_TRUE(file_exists(images_ / ".vorlane/logs/\xE9t\xE9/import_meta_data_process_success"));
}

}  // namespace
}  // namespace vorlane
