// Runs of post_process (and of the batch commands that end in it) on import folders whose states are
// made by hand in the log roots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json_format.hpp"
#include "log_store/processing.hpp"
#include "support/devserver.hpp"
#include "support/image_builder.hpp"
#include "support/log_files.hpp"
#include "support/processed_images.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::contains;
using test::file_exists;
using test::has_log_file;
using test::ProgramResult;
using test::read_text_file;
using test::write_log_file;
using test::write_text_file;
using Args = std::vector<std::string>;

// The tests rely only on these two values being different from each other.
const std::string UUID_A = "0b7a3c52-8f1e-4d6a-9c2b-5e4f3a2b1c0d";
const std::string UUID_B = "6f5e4d3c-2b1a-4098-8776-655443322110";

// An image with the given markers in its log root and, when `sequence` is given, its sequence record.
void image(const std::string& path, const std::vector<std::string>& markers, const std::string& sequence = "") {
    // The path added to the bytes is the one the image was made at, so a test can tell after a
    // move which image arrived.
    write_text_file(path, test::tiny_jpeg() + path);  // each image's bytes differ
    // A marker is an empty log file: its name alone carries the state.
    for (const auto& marker : markers) write_log_file(path, marker, "");
    if (!sequence.empty())
        write_log_file(path, "sequence_process.json", Json{{"VORSequenceUUID", sequence}}.dump(4));
}

// Everything a parent reading NODE_CHANNEL_FD through a pipe received, one event a line.
class EventPipe {
public:
    // pipe() leaves both descriptors open across an exec, which is what lets a started program
    // write to the number that channel() gives. The object therefore has to exist before the run
    // starts.
    EventPipe() {
        if (::pipe(fds_) != 0) throw std::runtime_error("pipe failed");
    }
    // An end that events() has already closed is -1 here and is passed over; closing its old
    // number again could hit a descriptor opened since.
    ~EventPipe() {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    std::string channel() const { return std::to_string(fds_[1]); }
    // Once the program has ended: closes our end for writing and reads what it wrote.
    std::vector<Json> events() {
        ::close(fds_[1]);
        // The close before this line is what lets the loop below finish: read() reports the end
        // only when no write end is left open, and ours would keep it waiting for good. The -1
        // tells the destructor that this end is done.
        fds_[1] = -1;
        std::string text;
        char block[4096];
        // The pipe is drained only now, after the run, so all that the program sent had to fit
        // into the pipe's buffer. The loop stops at the end of the data (0) and on an error (-1)
        // alike.
        for (ssize_t n; (n = ::read(fds_[0], block, sizeof block)) > 0;)
            text.append(block, static_cast<size_t>(n));
        std::vector<Json> out;
        // For the text "1\n22\n" the pairs of start and end are 0, 1 and 2, 4, and the search from
        // 5 finds nothing. Text after the last newline is not returned, so an event counts only
        // when its line is complete.
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(Json::parse(text.substr(start, end - start)));
        return out;
    }

private:
    // -1 stands for "not open", both before pipe() has filled the array and after a close.
    int fds_[2] = {-1, -1};
};

// Every test gets a fresh fixture, and so its own home folder and its own empty import folder; no
// state passes from one test to the next.
class PostProcessCommandTest : public ::testing::Test {
protected:
    // The arguments are taken by value because the command itself is put in front of them. Tests
    // of other commands, such as process and upload, call test::run_tool directly for that reason.
    ProgramResult run(Args args, const std::string& channel = "") const {
        args.insert(args.begin(), {"--advanced", "post_process"});
        test::RunOptions options = test::isolated_options(home_.path());
        // Without a channel the variable is left as isolated_options set it up.
        if (!channel.empty()) options.env["NODE_CHANNEL_FD"] = channel;
        return test::run_tool(args, options);
    }
    // Cuts one JSON record out of mixed output. The record starts right after the heading and ends
    // at the first closing brace that stands at the start of a line; nested objects are indented,
    // so their braces do not match. A heading that is not found gives a null value.
    static Json printed_record(const std::string& out, const std::string& heading) {
        const size_t at = out.find(heading);
        if (at == std::string::npos) return nullptr;
        const size_t start = at + heading.size();
        // The + 2 takes in the newline and the brace. With the heading "H\n" and the output
        // "H\n{\n \"a\": 1\n}\n", start is 2 and the match is at 11, so 11 characters are parsed,
        // from the opening to the closing brace.
        return Json::parse(out.substr(start, out.find("\n}", start) + 2 - start));
    }

    test::TempDir home_;
    test::TempDir dir_;
    // Must stay below dir_: members are initialised in the order of their declaration, and this
    // one reads dir_.
    const std::string import_ = dir_.path();
};

// The images cover one state each, and some have no sequence. State picks the outer folder, then
// comes the image's own relative folder, then the number of its sequence.
TEST_F(PostProcessCommandTest, MovesAllImagesByStateAndSequenceBelowTheImportPath) {
    image(import_ + "/a/a.jpg", {"upload_success"}, UUID_A);
    image(import_ + "/a/b.jpg", {"upload_success", "upload_success_2024_01_02_03_04_05"}, UUID_B);
    image(import_ + "/a/c.jpg", {"upload_success", "manual_upload"}, UUID_A);  // A again, after B
    // Carries both markers: being a duplicate decides the folder, and the upload state only picks
    // the subfolder "uploaded" within it.
    image(import_ + "/top.jpg", {"duplicate", "upload_success"}, UUID_A);
    // Has a state but no sequence record, so it is moved by its state alone and its new path has
    // no sequence number.
    image(import_ + "/retry.jpg", {"upload_failed", "vorlane_image_description_success"});
    // With neither markers nor a sequence there is nowhere to move it, and it has to stay.
    image(import_ + "/untouched.jpg", {});

    const ProgramResult result = run({"--import_path", import_, "--move_all_images"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    // The comparison is exact, so the two images without a sequence record are named once each and
    // no other image is mentioned. The message does not keep retry.jpg from being moved.
    EXPECT_EQ(result.out, "VORSequenceUUID could not be read for image " + import_ +
                              "/retry.jpg\nVORSequenceUUID could not be read for image " + import_ +
                              "/untouched.jpg\n");

    // Both paths are relative to the import path. In folder a, sequence A is met first and gets 1,
    // B gets 2, and c.jpg goes back to 1 although its state puts it under another outer folder.
    const struct {
        std::string from;
        std::string to;
    } moves[] = {
        {"a/a.jpg", "uploaded/a/1/a.jpg"},
        {"a/b.jpg", "uploaded/a/2/b.jpg"},
        // A sequence's images share its folder even when another sequence lies between them.
        {"a/c.jpg", "uploaded_not_finalized/a/1/c.jpg"},
        {"top.jpg", "duplicates/uploaded/1/top.jpg"},
        {"retry.jpg", "failed_upload/to_be_uploaded/retry.jpg"},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.from);
        const std::string to = import_ + "/" + move.to;
        EXPECT_FALSE(file_exists(import_ + "/" + move.from));
        // The log root has to travel with its image: the state lives there, and one left behind
        // would belong to no image.
        EXPECT_FALSE(fs::exists(log_rootpath(import_ + "/" + move.from)));
        ASSERT_TRUE(file_exists(to));
        // The content still ends in the old path, which proves that this very image arrived and
        // not another one of the same name.
        EXPECT_EQ(read_text_file(to), test::tiny_jpeg() + import_ + "/" + move.from);
        // retry.jpg was never uploaded, so its own marker is looked for instead.
        EXPECT_TRUE(has_log_file(to, move.from == "retry.jpg" ? "upload_failed" : "upload_success"));
    }
    EXPECT_TRUE(has_log_file(import_ + "/uploaded/a/2/b.jpg", "upload_success_2024_01_02_03_04_05"));
    // Spelt out here without log_rootpath to pin the layout on disk: the log root of b.jpg is
    // named b, without the extension, below .vorlane/logs in the image's own folder.
    EXPECT_TRUE(fs::is_directory(import_ + "/uploaded/a/2/.vorlane/logs/b"));
    EXPECT_TRUE(file_exists(import_ + "/untouched.jpg"));

    // The moved images keep their state: a later run finds them in their new folders.
    const ProgramResult again = run({"--import_path", import_, "--list_file_status"});
    ASSERT_EQ(again.exit_status, 0) << again.out << again.err;
    const Json listed = printed_record(again.out, "List of file status for import path " + import_ + " :\n");
    // top.jpg is listed as uploaded although it lies among the duplicates, because it holds
    // upload_success too. c.jpg is not, since manual_upload puts it with the images still to be
    // finalised.
    EXPECT_EQ(listed["successfully uploaded"],
              Json({import_ + "/duplicates/uploaded/1/top.jpg", import_ + "/uploaded/a/1/a.jpg",
                    import_ + "/uploaded/a/2/b.jpg"}));
    EXPECT_EQ(listed["uploaded to be finalized"], Json({import_ + "/uploaded_not_finalized/a/1/c.jpg"}));
}

// Below the split path the state folder comes first and the image's relative folder is kept under
// it, so x/dup.jpg ends in duplicates/uploaded/x.
TEST_F(PostProcessCommandTest, MovesIntoTheSplitPath) {
    const test::TempDir split;
    image(import_ + "/x/dup.jpg", {"duplicate", "upload_success"}, UUID_A);
    image(import_ + "/x/seq.jpg", {"vorlane_image_description_success"}, UUID_B);
    image(import_ + "/here.jpg", {}, UUID_B);
    // The cases share one import folder and their order matters: the first empties x and leaves
    // here.jpg, which has no markers, for the second. --move_uploaded also takes images that are
    // processed but not uploaded, into to_be_uploaded.
    const struct {
        Args options;
        std::vector<std::pair<std::string, std::string>> moves;  // import path relative -> split relative
    } cases[] = {
        {{"--move_duplicates", "--move_uploaded"},
         {{"x/dup.jpg", "duplicates/uploaded/x/dup.jpg"}, {"x/seq.jpg", "to_be_uploaded/x/seq.jpg"}}},
        // The image of the import folder itself has no relative folder.
        {{"--move_sequences"}, {{"here.jpg", "1/here.jpg"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0]);
        Args args = {"--import_path", import_, "--split_import_path", split.path()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramResult result = run(args);
        ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
        for (const auto& [from, to] : c.moves) {
            EXPECT_FALSE(file_exists(import_ + "/" + from)) << from;
            EXPECT_TRUE(file_exists(split / to)) << to;
            EXPECT_TRUE(fs::is_directory(log_rootpath(split / to))) << to;
        }
    }
}

TEST_F(PostProcessCommandTest, MovesToAnotherFileSystemByCopyCheckAndRemove) {
    // /dev/shm is a memory file system on Linux: a rename from the temporary folder cannot reach it.
    std::string pattern = "/dev/shm/vorlane_split_XXXXXX";
    struct stat shm {
    }, tmp{};
    // The conditions run from left to right, so mkdtemp makes its folder only once a second file
    // system is certain. It writes the final name into pattern, which is why the path is copied
    // only after this check.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(import_.c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev ||
        ::mkdtemp(pattern.data()) == nullptr)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const std::string split = pattern;
    const std::string photo = import_ + "/d/p.jpg";
    image(photo, {"upload_success", "upload_success_2024_01_02_03_04_05"}, UUID_A);
    ::chmod(photo.c_str(), 0640);
    // A time 400 days back cannot be mistaken for that of a file written during the test, so only
    // a copy that carries the time over can pass.
    fs::last_write_time(photo, fs::last_write_time(photo) - std::chrono::hours(24 * 400));
    // Read back rather than computed, as the file system may store the time more coarsely than it
    // was given.
    const auto modified = fs::last_write_time(photo);

    const ProgramResult result = run({"--import_path", import_, "--split_import_path", split, "--move_uploaded"});
    // From here to remove_all, results are only collected. A failed ASSERT returns at once, and
    // since no TempDir owns the folder in /dev/shm, asserting earlier could leave it behind. The
    // checks on arrived keep the time and permission calls from throwing on a missing file.
    const std::string moved = split + "/uploaded/d/p.jpg";
    const bool arrived = file_exists(moved);
    const std::string content = arrived ? read_text_file(moved) : "";
    const bool log_arrived =
        has_log_file(moved, "upload_success_2024_01_02_03_04_05") && has_log_file(moved, "sequence_process.json");
    const auto moved_time = arrived ? fs::last_write_time(moved) : fs::file_time_type{};
    const auto moved_permissions = arrived ? fs::status(moved).permissions() : fs::perms::none;
    // Looks through the whole split folder, log roots included, for names with ".tmp-" in them,
    // which a finished move must not leave.
    std::vector<std::string> left_in_split;
    for (const auto& entry : fs::recursive_directory_iterator(split))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            left_in_split.push_back(entry.path().string());
    fs::remove_all(split);

    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    ASSERT_TRUE(arrived);
    EXPECT_EQ(content, test::tiny_jpeg() + photo);
    EXPECT_TRUE(log_arrived);
    EXPECT_EQ(moved_time, modified);
    // This is the 0640 set on the original.
    EXPECT_EQ(moved_permissions, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(left_in_split.empty()) << left_in_split.size() << " temporary entries left";
    // The image and its log root must both be gone from the source, or the move would have been
    // only a copy.
    EXPECT_FALSE(file_exists(photo));
    EXPECT_FALSE(fs::exists(log_rootpath(photo)));
}

// A taken destination is a warning and not a failure: the run still exits with 0, the older file
// keeps its bytes, and the image stays where it was together with its log files.
TEST_F(PostProcessCommandTest, NeverReplacesAnImageAtTheDestination) {
    const test::TempDir split;
    image(import_ + "/p.jpg", {"upload_success"});
    // The image lies directly in the import folder, so its destination has no folder between
    // "uploaded" and the name; this file takes exactly that path.
    write_text_file(split / "uploaded/p.jpg", "an earlier photo");
    const ProgramResult result =
        run({"--import_path", import_, "--split_import_path", split.path(), "--move_uploaded"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "Warning, " + split.path() + "/uploaded/p.jpg already exists, image " + import_ +
                              "/p.jpg is not moved.\n");
    EXPECT_EQ(read_text_file(split / "uploaded/p.jpg"), "an earlier photo");
    EXPECT_TRUE(file_exists(import_ + "/p.jpg"));
    EXPECT_TRUE(has_log_file(import_ + "/p.jpg", "upload_success"));
}

// One expected record is held against the three ways out of the program: printed below a heading,
// saved to a file and sent as an event.
TEST_F(PostProcessCommandTest, SummaryPrintedSavedAndSentAreOneRecord) {
    // Images 0 to 2 fail geotagging, 3 is a duplicate, and 4 to 9 have their description. Of
    // those, 4 is uploaded, 5 has failed to upload and 6 waits to be finalised.
    for (int i = 0; i < 10; ++i) {
        const std::string photo = import_ + "/s/" + std::to_string(i) + ".jpg";
        image(photo, {"import_meta_data_process_success", "user_process_success"});
        if (i < 3) write_log_file(photo, "geotag_process_failed", "");
        if (i == 3) write_log_file(photo, "duplicate", "");
        if (i >= 4) write_log_file(photo, "vorlane_image_description_success", "");
        if (i == 4) write_log_file(photo, "upload_success", "");
        if (i == 5) write_log_file(photo, "upload_failed", "");
        if (i == 6) {
            write_log_file(photo, "upload_success", "");
            write_log_file(photo, "manual_upload", "");
        }
    }
    // The path lies in the log root of image 0, so a walk that went into .vorlane would give a
    // total of 11.
    image(import_ + "/s/.vorlane/logs/0/inside.jpg", {});  // never counted
    EventPipe events;
    const ProgramResult result =
        run({"--import_path", import_, "--summarize", "--save_as_json"}, events.channel());
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;

    // manual_upload moves image 6 from "successfully uploaded" to "uploaded to be finalized",
    // which leaves 1 in each. The 4 not yet uploaded matches 5, 7, 8 and 9: they have a
    // description and no upload_success, and the failed upload of 5 does not take it out.
    const Json expected = Json::parse(R"({
        "total images": 10,
        "upload summary": {"successfully uploaded": 1, "failed uploads": 1, "uploaded to be finalized": 1},
        "process summary": {
            "user_process": {"failed": 0, "success": 10},
            "import_meta_process": {"failed": 0, "success": 10},
            "geotag_process": {"failed": 3, "success": 0},
            "sequence_process": {"failed": 0, "success": 0},
            "upload_params_process": {"failed": 0, "success": 0},
            "vorlane_image_description": {"failed": 0, "success": 6},
            "duplicates": 1,
            "processed_not_yet_uploaded": 4
        }
    })");
    const std::string heading = "Import summary for import path " + import_ + ":\n";
    EXPECT_TRUE(result.out.starts_with(heading)) << result.out;
    // The printed text ends with a newline that the saved file does not have.
    EXPECT_EQ(result.out, heading + json_property_text(expected) + "\n");
    EXPECT_EQ(read_text_file(import_ + "/vorlane_import_summary.json"), json_property_text(expected));
    // Called only after the run has ended, since events() reads until no writer is left.
    const std::vector<Json> sent = events.events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].dump(), Json({{"type", "summary"}, {"payload", expected}}).dump());
}

// The push takes effect before the summary of the same run is made: the first run counts 1
// uploaded and 2 to be finalised, the second counts 3 and 0.
TEST_F(PostProcessCommandTest, PushedImagesCountAsUploaded) {
    image(import_ + "/m1.jpg", {"upload_success", "manual_upload"});
    image(import_ + "/sub/m2.jpg", {"upload_success", "manual_upload"});
    image(import_ + "/done.jpg", {"upload_success"});
    const ProgramResult before = run({"--import_path", import_, "--summarize"});
    const ProgramResult pushed = run({"--import_path", import_, "--summarize", "--push_images"});
    ASSERT_EQ(pushed.exit_status, 0) << pushed.out << pushed.err;
    const std::string heading = "Import summary for import path " + import_ + ":\n";
    EXPECT_EQ(printed_record(before.out, heading)["upload summary"],
              Json::parse(R"({"successfully uploaded": 1, "failed uploads": 0, "uploaded to be finalized": 2})"));
    EXPECT_EQ(printed_record(pushed.out, heading)["upload summary"],
              Json::parse(R"({"successfully uploaded": 3, "failed uploads": 0, "uploaded to be finalized": 0})"));
    // A pushed image gains a marker of its own, in subfolders too. done.jpg was not waiting for a
    // push and must not get one.
    EXPECT_TRUE(has_log_file(import_ + "/sub/m2.jpg", "upload_finalized"));
    EXPECT_FALSE(has_log_file(import_ + "/done.jpg", "upload_finalized"));
}

// An image with several markers appears under one heading here: dup.jpg has its description as
// ready.jpg does, yet it is listed only as a duplicate.
TEST_F(PostProcessCommandTest, ListsFileStatusAndSavesIt) {
    image(import_ + "/up.jpg", {"upload_success"});
    image(import_ + "/dup.jpg", {"duplicate", "vorlane_image_description_success"});
    image(import_ + "/ready.jpg", {"vorlane_image_description_success"});
    // Has the same marker as ready.jpg and differs only in its folder, so its absence from the
    // list shows that --skip_subfolders was obeyed.
    image(import_ + "/sub/deep.jpg", {"vorlane_image_description_success"});
    image(import_ + "/sub/manual.jpg", {"upload_success", "manual_upload"});
    const ProgramResult result =
        run({"--import_path", import_, "--list_file_status", "--save_as_json", "--skip_subfolders"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    // Images still to be finalised are listed from subfolders too.
    const Json expected = {{"successfully uploaded", {import_ + "/up.jpg"}},
                           {"failed uploads", Json::array()},
                           {"uploaded to be finalized", {import_ + "/sub/manual.jpg"}},
                           {"duplicates", {import_ + "/dup.jpg"}},
                           {"processed_not_yet_uploaded", {import_ + "/ready.jpg"}}};
    EXPECT_EQ(result.out,
              "\nList of file status for import path " + import_ + " :\n" + json_property_text(expected) + "\n");
    // The file holds the bare record, without the heading and the final newline that are printed.
    EXPECT_EQ(read_text_file(import_ + "/vorlane_import_image_status_list.json"), json_property_text(expected));
}

TEST_F(PostProcessCommandTest, UnwritableSummaryFilesAreReportedAndTheRunGoesOn) {
    // A folder that already has the file's name makes opening it for writing fail for any user,
    // which taking away permissions would not do for root.
    fs::create_directories(import_ + "/vorlane_import_summary.json");
    fs::create_directories(import_ + "/vorlane_import_image_status_list.json");
    const ProgramResult result =
        run({"--import_path", import_, "--summarize", "--list_file_status", "--save_as_json"});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    // Only the start of each message is compared, because the reason after it comes from the
    // failure itself. Finding both messages shows that the first failure does not keep the second
    // file from being tried.
    EXPECT_TRUE(contains(
        result.out, "Could not save summary into json at " + import_ + "/vorlane_import_summary.json, due to "))
        << result.out;
    EXPECT_TRUE(contains(result.out, "Could not save image status list into json at " + import_ +
                                         "/vorlane_import_image_status_list.json, due to "))
        << result.out;
}

// The split path is checked only when the moving is due, so the summary is already printed and
// saved by the time the run ends with status 1. The image has not been touched.
TEST_F(PostProcessCommandTest, MissingSplitPathStopsAfterTheSummary) {
    image(import_ + "/up.jpg", {"upload_success"});
    // Only named, never created. It would lie inside the import folder, which dir_ is too.
    const std::string split = dir_ / "nowhere";
    const ProgramResult result = run({"--import_path", import_, "--summarize", "--save_as_json",
                                      "--split_import_path", split, "--move_uploaded"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(result.out.starts_with("Import summary for import path " + import_ + ":\n")) << result.out;
    // The brace in front ties the message to the end of the summary, with nothing printed between
    // them.
    EXPECT_TRUE(result.out.ends_with("}\nSplit import path " + split + " does not exist.\n")) << result.out;
    EXPECT_TRUE(file_exists(import_ + "/vorlane_import_summary.json"));
    EXPECT_TRUE(file_exists(import_ + "/up.jpg"));
}

TEST_F(PostProcessCommandTest, SavesTheLocalMappingBesideTheImportFolder) {
    // The mapping is written beside the import folder and not in it. Using a subfolder keeps that
    // file inside the temporary folder, where it is cleaned up.
    const std::string trip = import_ + "/trip";
    image(trip + "/seq/img_001.jpg", {});
    // This image has its uuid only in the log file; the next one has it only in the image itself.
    // Both sources must lead to a row.
    write_log_file(trip + "/seq/img_001.jpg", "vorlane_image_description.json",
                   Json{{"VORCaptureTime", "x"}, {"VORPhotoUUID", "uuid-1"}}.dump(4));
    // The comma and the quotes in the name force CSV quoting: the field is put in quotes and each
    // inner quote is doubled, so x,"y".jpg becomes "x,""y"".jpg".
    test::ImageBuilder().image_description(R"({"VORPhotoUUID": "uuid-2"})").write(trip + "/x,\"y\".jpg");
    // Gives two warnings, one for the text that is not JSON and one for having no log file to fall
    // back on.
    test::ImageBuilder().image_description("not json").write(trip + "/bad.jpg");
    image(trip + "/none.jpg", {});
    image(trip + "/no_uuid.jpg", {});
    // The log file is there and can be read but has no photo uuid, which leads to the error line
    // instead of a warning and to no row.
    write_log_file(trip + "/no_uuid.jpg", "vorlane_image_description.json", "{\"VORSequenceUUID\": \"s\"}");
    const std::string mapping = import_ + "/trip_vorlane_image_uuid_to_local_path_mapping.csv";
    // Being longer than the new content, it would leave its tail in the file if the file were not
    // cut to length first.
    write_text_file(mapping, "an older mapping that is longer than the new one\n");

    // The slash at the end must not turn the folder's name into an empty one: the file is still
    // named after trip.
    const ProgramResult result = run({"--import_path", trip + "/", "--save_local_mapping"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    // Paths are relative to the trip folder and rows end in \r\n. The three images without a uuid
    // are left out.
    EXPECT_EQ(read_text_file(mapping), "seq/img_001.jpg,uuid-1\r\n\"x,\"\"y\"\".jpg\",uuid-2\r\n");
    EXPECT_EQ(result.out,
              "Warning, failed to JSON decoding image description not json from " + trip +
                  "/bad.jpg\n"
                  "Warning, image " +
                  trip +
                  "/bad.jpg EXIF does not contain vorlane image description and "
                  "vorlane_image_description.json log file does not exist. Try to process the image using "
                  "vorlane_tools.\n"
                  "Error, photo uuid not in vorlane_image_description.json log file.\n"
                  "Warning, image " +
                  trip +
                  "/none.jpg EXIF does not contain vorlane image description and "
                  "vorlane_image_description.json log file does not exist. Try to process the image using "
                  "vorlane_tools.\n");
}

TEST_F(PostProcessCommandTest, ProcessEndsWithTheSummary) {
    write_text_file(home_ / "config",
                    "[alice]\nVORSettingsUsername = alice\nVORSettingsUserKey = k\nuser_upload_token = t\n\n");
    // Starts without markers, so the success counted at the end can only come from this run.
    image(import_ + "/p.jpg", {});
    const test::RunOptions options = test::isolated_options(home_.path());
    const ProgramResult processed = test::run_tool(
        {"--advanced", "process", "--import_path", import_, "--user_name", "alice", "--summarize"}, options);
    ASSERT_EQ(processed.exit_status, 0) << processed.out << processed.err;
    const size_t done = processed.out.find("Process done.\n");
    ASSERT_NE(done, std::string::npos) << processed.out;
    const std::string heading = "Import summary for import path " + import_ + ":\n";
    // 14 is the length of "Process done.\n" with its newline, so the heading must follow that line
    // directly.
    EXPECT_EQ(processed.out.find(heading), done + 14) << processed.out;
    EXPECT_EQ(printed_record(processed.out, heading)["process summary"]["user_process"],
              Json::parse(R"({"failed": 0, "success": 1})"));
}

// The upload marks its images; the post-processing of the same run then sees them uploaded.
TEST_F(PostProcessCommandTest, UploadEndsWithItsImagesSummarisedAndMoved) {
    const test::Devserver server({"--user", "alice@example.com:wonder land:1001"});
    // Built by hand because the environment has to start from the one that leads the program to
    // this server. The authentication and the upload share it, so the second run finds in the
    // store what the first one saved.
    test::RunOptions options;
    options.env = server.environment();
    options.env["GLOBAL_CONFIG_FILEPATH"] = home_ / "store";
    options.env["TMPDIR"] = home_.path();
    options.env["TZ"] = "UTC";
    options.env["NODE_CHANNEL_FD"] = std::nullopt;
    // Nothing after this can work without the account, so a failure here ends the test.
    ASSERT_EQ(test::run_tool({"--advanced", "authenticate", "--user_name", "alice", "--user_email",
                              "alice@example.com", "--user_password", "wonder land"},
                             options)
                  .exit_status,
              0);
    test::write_processed_image({.path = import_ + "/a/IMG_1.jpg", .sequence = "seq-a"});
    test::write_processed_image({.path = import_ + "/a/IMG_2.jpg", .sequence = "seq-a"});

    const ProgramResult result = test::run_tool(
        {"--advanced", "upload", "--import_path", import_, "--summarize", "--move_uploaded"}, options);
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    const std::string heading = "Import summary for import path " + import_ + ":\n";
    // The heading follows the last line of the upload at once: the summary belongs to the same run
    // and not to a later command.
    ASSERT_TRUE(contains(result.out, "Done uploading 2 images.\n" + heading)) << result.out;
    EXPECT_EQ(printed_record(result.out, heading)["upload summary"],
              Json::parse(R"({"successfully uploaded": 2, "failed uploads": 0, "uploaded to be finalized": 0})"));
    for (const char* name : {"IMG_1.jpg", "IMG_2.jpg"}) {
        // The two images share a sequence, but --move_uploaded alone adds no sequence number, so
        // they land in uploaded/a. The marker is looked up at the new path, which shows that the
        // log root came along.
        EXPECT_TRUE(has_log_file(import_ + "/uploaded/a/" + name, "upload_success")) << name;
        EXPECT_FALSE(file_exists(import_ + "/a/" + name)) << name;
    }
}

}  // namespace
}  // namespace vorlane
