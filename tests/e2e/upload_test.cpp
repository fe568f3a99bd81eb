// Runs of `vorlane_tools upload` on processed folders against the local stand-in service.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>
#include <utime.h>
#include <zip.h>

#include <gtest/gtest.h>

#include "log_store/processing.hpp"
#include "service/config.hpp"
#include "support/devserver.hpp"
#include "support/image_builder.hpp"
#include "support/processed_images.hpp"
#include "support/processes.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal_session.hpp"
#include "support/test_paths.hpp"
#include "support/text_search.hpp"
#include "upload/upload.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::contains;
using test::ProcessedImage;
using test::ProgramResult;
using test::write_processed_image;

// The defaulted comparison covers all three members, so comparing two lists checks the order of
// the entries, their times and their bytes in one go.
struct ArchiveEntry {
    std::string name;
    std::time_t mtime;
    std::string content;
    bool operator==(const ArchiveEntry&) const = default;
};

// GoogleTest prints values with this operator when a comparison fails. The size is shown in place
// of the content, which is raw image data.
std::ostream& operator<<(std::ostream& out, const ArchiveEntry& entry) {
    return out << entry.name << " (" << entry.mtime << ", " << entry.content.size() << " bytes)";
}

std::vector<ArchiveEntry> archive_entries(const std::string& path) {
    // Reads a whole archive into memory in the order of its entries. Throwing is enough to report
    // a problem, since GoogleTest turns an exception that leaves the test body into a failure.
    // ZIP_CHECKCONS makes libzip check the structure more strictly when it opens the file.
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) throw std::runtime_error("cannot open the archive " + path);
    std::vector<ArchiveEntry> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // The comparison of contents would pass for stored entries too, so the compression method
        // is checked separately here.
        if (stat.comp_method != ZIP_CM_DEFLATE)
            throw std::runtime_error(std::string(stat.name) + " is not deflated");
        // The size in the entry's data is the unpacked one, so the buffer holds the whole file and
        // one read is asked for all of it.
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        entries.push_back({stat.name, stat.mtime, content});
    }
    // Discarding frees the archive without writing anything back; it was only opened for reading.
    zip_discard(archive);
    return entries;
}

// Sets a file's modification time, whole seconds (zip entry times have a resolution of two seconds).
void set_mtime(const std::string& path, std::time_t when) {
    // Access and modification time get the same value. The tests use even numbers of seconds, so
    // the two-second steps of zip times lose nothing.
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

bool has_marker(const std::string& image, const char* marker) {
    // Looks for the exact file name in the image's log folder, so a time-stamped copy such as
    // upload_success_<time> does not count here.
    return test::file_exists(log_rootpath(image) + "/" + marker);
}

// A stand-in service with one user, a credentials store in which the program signed that user in, and
// an event channel into a file.
class UploadCommandTest : public testing::Test {
protected:
    UploadCommandTest()
        : server_({"--user", "alice@example.com:wonder land:1001", "--organization", "555:Road Team:Maps"}) {}

    // The zip format stores local times without a zone, and libzip turns them back into seconds
    // with the zone of this process. Setting UTC here, as run() does for the program, makes both
    // sides read the same time.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // The folder must exist before the first run, which is given it as TMPDIR.
        fs::create_directories(scratch_);
        events_path_ = dir_ / "events.jsonl";
        // Append mode makes each write go to the end of the file, whichever of the runs made it.
        // No close-on-exec flag is set, so the number stays valid in the started program.
        events_fd_ =
            ::open(events_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);  // inherited by the program
        ASSERT_GE(events_fd_, 0);
        // The sign-in goes through run(), which passes on the event descriptor, so the file has to
        // be open by now. The token is kept afterwards so that upload() can look for it in the
        // output.
        const ProgramResult signed_in = run({"--advanced", "authenticate", "--user_name", "alice", "--user_email",
                                             "alice@example.com", "--user_password", "wonder land"});
        ASSERT_EQ(signed_in.exit_status, 0) << signed_in.out << signed_in.err;
        token_ = load_user(load_config(store_), "alice")["user_upload_token"].get<std::string>();
    }

    // This also runs when an assertion in SetUp failed. If the file could not be opened the value
    // is -1, and close then just reports an error.
    void TearDown() override { ::close(events_fd_); }

    ProgramResult run(const std::vector<std::string>& args) const {
        test::RunOptions options;
        options.env = server_.environment();
        options.env["GLOBAL_CONFIG_FILEPATH"] = store_;
        options.env["TMPDIR"] = scratch_;
        options.env["TZ"] = "UTC";
        options.env["NODE_CHANNEL_FD"] = std::to_string(events_fd_);
        // Back-off waits of a few milliseconds: the rules are the same, the seconds are not needed.
        options.env["VORLANE_RETRY_BASE_DELAY"] = "0.01";
        // These come last so that a test can override what is set above; the deadline test uses
        // it.
        for (const auto& [name, value] : extra_env_) options.env[name] = value;
        return test::run_tool(args, options);
    }

    // Each upload made through here is also checked for two things: the token must not appear in
    // either stream, and the scratch folder must be empty afterwards, even when the run failed. A
    // test that puts folders there itself has to call run() directly.
    ProgramResult upload(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args{"upload", "--import_path", images_};
        args.insert(args.end(), extra.begin(), extra.end());
        ProgramResult result = run(args);
        EXPECT_FALSE(contains(result.out + result.err, token_)) << "the upload token was shown";
        EXPECT_TRUE(fs::is_empty(scratch_)) << "a temporary file was left behind";
        return result;
    }

    // The upload step and the command's post-processing ran to their end.
    static void expect_completed(const ProgramResult& result) {
        EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    }

    // Reads the file from the start each time, so the result covers all runs of the test so far.
    // Only the payloads are returned, in the order in which they were written.
    std::vector<Json> events(const std::string& type = "upload") const {
        std::vector<Json> found;
        std::istringstream lines(test::read_text_file(events_path_));
        for (std::string line; std::getline(lines, line);) {
            const Json event = Json::parse(line);
            if (event["type"] == type) found.push_back(event["payload"]);
        }
        return found;
    }

    // The archive the service holds for a finished upload.
    std::string stored_archive(const Json& finished) const {
        // The service names the file after the handle it gave out, so a finished entry leads
        // straight to its archive.
        return server_.data_dir() + "/uploads/" + finished["file_handle"].get<std::string>() + ".zip";
    }

    std::string path(const std::string& relative) const { return images_ + "/" + relative; }

    // The chunks the service took under the session key follow each other from byte 0 to `size`: no
    // byte was taken twice and none was skipped.
    void expect_contiguous_chunks(const std::string& key, std::int64_t size) const {
        // Only chunks answered with 200 move the expected offset on; refused ones are passed over.
        // For an archive of S bytes, a little over 1.5 MiB, the headers must read 0, then 1048576,
        // then S for the empty last chunk, and the sum must come to S.
        std::int64_t next = 0;
        for (const Json& request : server_.requests("chunk")) {
            if (request["headers"]["X-Entity-Name"] != key || request["status"] != 200) continue;
            EXPECT_EQ(request["headers"]["Offset"], std::to_string(next));
            next += request["body_size"].get<std::int64_t>();
        }
        EXPECT_EQ(next, size) << key;
    }

    // The archive the service holds is the one the program packed: its digest is the session key.
    void expect_packed_archive(const Json& finished) const {
        // md5sum prints 32 hex digits and then the file name, hence the cut. The session key is
        // "hmh_dwkzu_" and the digest, and the handle is "fh_" and that key.
        const ProgramResult md5 = test::run_program({"/usr/bin/md5sum", stored_archive(finished)});
        EXPECT_EQ(finished["file_handle"], "fh_hmh_dwkzu_" + md5.out.substr(0, 32));
    }

    // Two images of 768 KiB: three chunk requests of 1 MiB, the rest and the empty end.
    std::vector<std::string> two_image_sequence(const std::string& folder, const std::string& sequence = "seq-1") {
        // The paths come back in name order, and the tests use them to look at the markers of
        // single images.
        std::vector<std::string> images;
        for (const char* name : {"IMG_1.jpg", "IMG_2.jpg"}) {
            images.push_back(path(folder + "/" + name));
            write_processed_image({.path = images.back(), .sequence = sequence, .padding = 768 * 1024});
        }
        return images;
    }

    // Empty for most tests; what a test puts here applies to its later runs only, since SetUp has
    // signed in by then.
    std::map<std::string, std::optional<std::string>> extra_env_;

    // The folder comes first because the paths below are built from it. events_fd_ and token_ get
    // their values in SetUp.
    test::TempDir dir_;
    test::Devserver server_;
    std::string store_ = dir_ / "config/store";
    std::string scratch_ = dir_ / "tmp";
    std::string images_ = dir_ / "images";
    std::string events_path_;
    int events_fd_ = -1;
    std::string token_;
};

// One run with two sequences checks the whole path: which images are chosen, how they are ordered
// and packed, what the service is told, the events and the markers.
TEST_F(UploadCommandTest, SendsOneArchivePerSequenceInCaptureOrderAndMarksItsImages) {
    const std::time_t mtime = 1614852672;  // 2021-03-04 10:11:12 UTC
    // The capture times run against the file names: the parts after the second are 300, 100 and
    // 200, so the archive must hold IMG_2, IMG_3, IMG_1. Only the images of seq-a name an
    // organization, and IMG_3 also has a processed copy beside its original.
    const std::vector<ProcessedImage> images{
        {.path = path("a/IMG_1.jpg"),
         .sequence = "seq-a",
         .capture_time = "2021_03_04_10_11_12_300",
         .organization = "555"},
        {.path = path("a/IMG_2.jpg"),
         .sequence = "seq-a",
         .capture_time = "2021_03_04_10_11_12_100",
         .organization = "555"},
        {.path = path("a/IMG_3.jpg"),
         .sequence = "seq-a",
         .capture_time = "2021_03_04_10_11_12_200",
         .organization = "555",
         .keep_original = true},
        {.path = path("b/IMG_0.jpg"), .sequence = "seq-b", .capture_time = "2021_03_04_10_20_00_000"},
    };
    // The time is set after the write, since writing the file would set it to the present.
    for (const auto& image : images) {
        write_processed_image(image);
        set_mtime(image.path, mtime);
    }
    // The copy gets a time 8 seconds later, so the archive entry shows by its time, and not only
    // by its bytes, that the copy was packed and not the original.
    set_mtime(processed_images_rootpath(path("a/IMG_3.jpg")), mtime + 8);
    // Ready by its markers, but its EXIF carries no description: skipped, and not the first record.
    test::ImageBuilder().write(path("a/IMG_0.jpg"));
    // Without this record the image would be left out for lack of a marker, and the check of the
    // picture itself would not be reached.
    create_and_log_process(path("a/IMG_0.jpg"), IMAGE_DESCRIPTION_PROCESS, ProcessStatus::success,
                           Json{{"VORCaptureTime", "x"}});

    const ProgramResult result = upload();
    expect_completed(result);
    // Skipped: the untagged image alone; the processed copy is packed for its photo, never counted as one.
    EXPECT_TRUE(contains(result.out, "Uploading 4 images with valid vorlane tags (Skipping 1)\n")) << result.out;
    // The first image of the whole upload names the organization of every sequence.
    EXPECT_TRUE(contains(result.out,
                         "Finishing upload seq-a for organization 555\nCluster 1 created\n"
                         "Finishing upload seq-b for organization 555\nCluster 2 created\n"
                         "Done uploading 4 images.\n"))
        << result.out;

    const Json finished = server_.finished();
    ASSERT_EQ(finished.size(), 2u);
    for (const Json& done : finished) {
        // seq-b carries no organization of its own, so "555" on both entries shows that the value
        // was taken from the first image of the upload.
        EXPECT_EQ(done["organization_id"], "555");
        EXPECT_EQ(done["user"], "1001");
    }
    const auto read = [](const std::string& file) { return test::read_text_file(file); };
    // Names in the archive are bare, without the folder, and IMG_3 keeps its original's name
    // although its bytes and time are those of the processed copy.
    EXPECT_EQ(archive_entries(stored_archive(finished[0])),
              (std::vector<ArchiveEntry>{
                  {"IMG_2.jpg", mtime, read(path("a/IMG_2.jpg"))},
                  {"IMG_3.jpg", mtime + 8, read(processed_images_rootpath(path("a/IMG_3.jpg")))},
                  {"IMG_1.jpg", mtime, read(path("a/IMG_1.jpg"))},
              }));
    EXPECT_EQ(archive_entries(stored_archive(finished[1])),
              (std::vector<ArchiveEntry>{{"IMG_0.jpg", mtime, read(path("b/IMG_0.jpg"))}}));

    // The session key is the MD5 digest of the archive, as md5sum computes it.
    const ProgramResult md5 = test::run_program({"/usr/bin/md5sum", stored_archive(finished[0])});
    EXPECT_EQ(finished[0]["file_handle"], "fh_hmh_dwkzu_" + md5.out.substr(0, 32));

    // One event per accepted chunk POST; each sequence ends with an empty one at the full size.
    const std::vector<Json> sent = events();
    // The numbers agree only because no chunk was refused in this run.
    EXPECT_EQ(sent.size(), server_.requests("chunk").size());
    // The events of both sequences lie in one file, so they are sorted out by their identifier
    // before the sums are formed.
    for (const auto& [uuid, folder, archive] : {std::tuple{"seq-a", path("a"), stored_archive(finished[0])},
                                                {"seq-b", path("b"), stored_archive(finished[1])}}) {
        SCOPED_TRACE(uuid);
        std::vector<Json> of_sequence;
        for (const Json& event : sent)
            if (event["sequence_uuid"] == uuid) of_sequence.push_back(event);
        ASSERT_FALSE(of_sequence.empty());
        const auto size = static_cast<std::int64_t>(fs::file_size(archive));
        // uploaded_bytes counts the event's own chunk already, so the sum is raised before it is
        // compared: a first chunk of n bytes must report n and not 0.
        std::int64_t uploaded = 0;
        for (const Json& event : of_sequence) {
            uploaded += event["chunk_size"].get<std::int64_t>();
            EXPECT_EQ(event["uploaded_bytes"], uploaded);
            EXPECT_EQ(event["total_bytes"], size);
            EXPECT_EQ(event["sequence_path"], folder);
        }
        // The empty chunk adds nothing, so the last event but one must already have reached the
        // full size.
        EXPECT_EQ(of_sequence.back()["chunk_size"], 0);
        EXPECT_EQ(uploaded, size);
    }

    for (const auto& image : images) {
        SCOPED_TRACE(image.path);
        EXPECT_TRUE(has_marker(image.path, UPLOAD_SUCCESS_MARKER));
        EXPECT_TRUE(has_marker(image.path, UPLOAD_FINALIZED_MARKER));
    }
    // The skipped image must not be marked, or it would pass for uploaded in later runs.
    EXPECT_FALSE(has_marker(path("a/IMG_0.jpg"), UPLOAD_SUCCESS_MARKER));
}

// The service keeps what it took under a session key made from the archive's digest. Resuming
// works only if the second run packs the very same bytes, which is what the comparison of the keys
// checks.
TEST_F(UploadCommandTest, ResumesAnInterruptedSequenceWithTheSameSessionKey) {
    write_processed_image({.path = path("a/IMG_1.jpg"), .sequence = "seq-a"});
    std::vector<std::string> second_sequence;
    for (const char* name : {"b/IMG_1.jpg", "b/IMG_2.jpg", "b/IMG_3.jpg"}) {
        second_sequence.push_back(path(name));
        // Three images of 1.5 MiB make an archive of over 4.5 MiB, large enough for the sequence
        // to be broken off after a chunk was accepted.
        write_processed_image({.path = path(name), .sequence = "seq-b", .padding = 1536 * 1024});
    }
    // seq-a takes the first two chunk POSTs (its data and the empty end); seq-b's second chunk fails.
    server_.add_rule({{"route", "chunk"}, {"nth", 4}, {"status", 503}});

    const ProgramResult failed = upload();
    EXPECT_EQ(failed.exit_status, 1);
    EXPECT_TRUE(contains(failed.out, "Cluster 1 created\n")) << failed.out;
    // Kept as it was after the first run; its length marks where the requests of the second run
    // begin.
    const Json first_run = server_.requests("chunk");
    // Four and no more: without --max_attempts the failed chunk ends the run and is not sent
    // again.
    ASSERT_EQ(first_run.size(), 4u);
    // Counting from 0, entry 2 is the third request, the first chunk of seq-b and the only one of
    // that sequence the service accepted. Its size is therefore all the service holds.
    const std::string key = first_run[2]["headers"]["X-Entity-Name"].get<std::string>();
    const std::int64_t held = first_run[2]["body_size"].get<std::int64_t>();
    EXPECT_TRUE(contains(failed.err,
                         "POST " + server_.upload_endpoint() + "/" + key + "\n> HTTP Status: 503\n{\"error\":"))
        << failed.err;
    // seq-a was finished before the failure, and the failure of seq-b does not take its markers
    // away.
    EXPECT_TRUE(has_marker(path("a/IMG_1.jpg"), UPLOAD_SUCCESS_MARKER));
    EXPECT_TRUE(has_marker(path("a/IMG_1.jpg"), UPLOAD_FINALIZED_MARKER));
    for (const auto& image : second_sequence) {
        SCOPED_TRACE(image);
        EXPECT_TRUE(has_marker(image, UPLOAD_FAILED_MARKER));
        EXPECT_FALSE(has_marker(image, UPLOAD_SUCCESS_MARKER));
    }

    const ProgramResult resumed = upload();
    expect_completed(resumed);
    // The one image of seq-a is skipped as uploaded, and the three of seq-b are taken up again
    // despite their failed markers.
    EXPECT_TRUE(contains(resumed.out, "Uploading 3 images with valid vorlane tags (Skipping 1)\n")) << resumed.out;
    const Json all_chunks = server_.requests("chunk");
    ASSERT_GT(all_chunks.size(), first_run.size());
    std::int64_t sent = 0;
    // Starts at the first request of the second run, so the sum covers only what that run sent.
    for (size_t i = first_run.size(); i < all_chunks.size(); ++i) {
        EXPECT_EQ(all_chunks[i]["headers"]["X-Entity-Name"], key);
        sent += all_chunks[i]["body_size"].get<std::int64_t>();
    }
    // The first chunk of the second run starts where the service stopped; an offset of 0 would
    // mean starting over.
    EXPECT_EQ(all_chunks[first_run.size()]["headers"]["Offset"], std::to_string(held));
    const Json finished = server_.finished();
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[1]["file_handle"], "fh_" + key);
    // What was sent now and what was held before must add up to the archive exactly, so no byte
    // went over twice.
    EXPECT_EQ(sent, static_cast<std::int64_t>(fs::file_size(stored_archive(finished[1]))) - held);
    EXPECT_EQ(events().back()["uploaded_bytes"], events().back()["total_bytes"]);
    for (const auto& image : second_sequence) {
        SCOPED_TRACE(image);
        EXPECT_TRUE(has_marker(image, UPLOAD_SUCCESS_MARKER));
        EXPECT_TRUE(has_marker(image, UPLOAD_FINALIZED_MARKER));
        // Success also clears the failed marker of the first run, so an image does not end up with
        // both.
        EXPECT_FALSE(has_marker(image, UPLOAD_FAILED_MARKER));
    }
}

TEST_F(UploadCommandTest, AFailingServiceEndsTheRunWithItsAnswerAndMarksWhatWasSent) {
    // The flag tells where the failure came. A refused offset question or an end without a handle
    // leaves the images unmarked; a refused finish or a missing cluster marks them as failed. The
    // second row hits chunk 2, the empty last one, whose answer would carry the handle.
    const struct {
        const char* name;
        Json rule;
        std::string message;  // the start of what the program reports
        bool marked_failed;
    } cases[] = {
        {"offset refused",
         {{"route", "offset"}, {"status", 500}},
         "GET " + server_.upload_endpoint() + "/hmh_dwkzu_",
         false},
        {"no file handle",
         {{"route", "chunk"}, {"nth", 2}, {"status", 200}, {"body", "{\"offset\":5}"}},
         "File handle not found in the upload response {\"offset\":5}",
         false},
        {"finish refused",
         {{"route", "finish"}, {"status", 500}},
         "POST " + server_.graph_endpoint() + "/finish_upload\n> HTTP Status: 500\n{\"error\":",
         true},
        {"no cluster",
         {{"route", "finish"}, {"status", 200}, {"body", "{\"cluster_id\":null}"}},
         "Upload server error: failed to create the cluster {\"cluster_id\":null}",
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder and a file name of its own, so that no two cases make the same archive.
        fs::remove_all(images_);
        const std::string image = path("case/IMG_" + std::to_string(++n) + ".jpg");
        write_processed_image({.path = image});
        // The service is shared by all four cases, and the rule is added directly before the one
        // run it is meant for.
        server_.add_rule(c.rule);
        const ProgramResult result = upload();
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        // The success and finalized markers must be missing in all cases, so only the failed
        // marker depends on the row.
        EXPECT_EQ(has_marker(image, UPLOAD_FAILED_MARKER), c.marked_failed);
        EXPECT_FALSE(has_marker(image, UPLOAD_SUCCESS_MARKER));
        EXPECT_FALSE(has_marker(image, UPLOAD_FINALIZED_MARKER));
    }
}

// A dry run goes as far as sending the data but leaves no trace that would make a later real
// upload skip these images.
TEST_F(UploadCommandTest, DryRunSendsTheArchiveButFinishesAndRecordsNothing) {
    write_processed_image({.path = path("a/IMG_1.jpg")});
    write_processed_image({.path = path("a/IMG_2.jpg")});
    const ProgramResult result = upload({"--advanced", "--dry_run", "1"});
    expect_completed(result);
    EXPECT_TRUE(contains(result.out, "Done uploading 2 images.\n")) << result.out;
    EXPECT_FALSE(contains(result.out, "Finishing upload"));
    // Both images fall into one sequence and one small archive: one chunk with its data and the
    // empty end.
    EXPECT_EQ(server_.requests("chunk").size(), 2u);
    // Without the finishing call the service makes no sequence of what it was sent.
    EXPECT_TRUE(server_.requests("finish").empty());
    for (const char* name : {"a/IMG_1.jpg", "a/IMG_2.jpg"}) {
        for (const char* marker : {UPLOAD_SUCCESS_MARKER, UPLOAD_FAILED_MARKER, UPLOAD_FINALIZED_MARKER})
            EXPECT_FALSE(has_marker(path(name), marker)) << name << " " << marker;
    }
}

// The archive folder of a run that was killed can hold hundreds of megabytes; the next upload removes
// it, but never the folder of a run that is still going.
TEST_F(UploadCommandTest, ArchiveFoldersOfKilledRunsAreRemovedByTheNextUpload) {
    // The folder name carries the number of the process that made it. One folder gets the number
    // of a process that has ended, the other that of this test, which is alive during the run, so
    // only the first may go.
    const std::string left_over =
        scratch_ + "/vorlane_upload_" + std::to_string(test::pid_of_a_finished_process()) + "_Ab12Cd";
    const std::string in_use = scratch_ + "/vorlane_upload_" + std::to_string(::getpid()) + "_Ab12Cd";
    for (const std::string& folder : {left_over, in_use}) test::write_text_file(folder + "/sequence.zip", "PK");
    write_processed_image({.path = path("a/IMG_1.jpg")});

    // Calls run() and not upload(), whose check for an empty scratch folder would fail on the
    // folder that has to stay.
    const ProgramResult result = run({"upload", "--import_path", images_, "--verbose"});
    expect_completed(result);
    EXPECT_TRUE(contains(result.out, "Removed " + left_over +
                                         ", a temporary upload archive left by an "
                                         "interrupted run.\n"))
        << result.out;
    EXPECT_FALSE(fs::exists(left_over));
    // The file inside is checked too: the folder must be left whole, not just present.
    EXPECT_TRUE(fs::exists(in_use + "/sequence.zip"));
    EXPECT_TRUE(has_marker(path("a/IMG_1.jpg"), UPLOAD_SUCCESS_MARKER));
}

// All cases share one service, and none of them may send anything; that is checked once after the
// loop.
TEST_F(UploadCommandTest, RefusesOrSkipsFoldersThatCannotBeUploaded) {
    const auto log_file = [&](const char* name, const std::string& file) {
        return log_rootpath(path(name)) + "/" + file;
    };
    const struct {
        const char* name;
        std::function<void()> prepare;
        int exit_status;  // 0: the upload step completed
        std::string output;
    } cases[] = {
        {"empty folder", [&] { fs::create_directories(images_); }, 0,
         "All images have already been uploaded\nDone uploading 0 images.\n"},
        {"everything uploaded",
         [&] {
             write_processed_image({.path = path("IMG_1.jpg")});
             create_upload_log(path("IMG_1.jpg"), "upload_success");
             flag_finalization({path("IMG_1.jpg")});
         },
         0, "All images have already been uploaded\nDone uploading 0 images.\n"},
        {"uploaded and duplicate",
         [&] {
             // One uploaded image beside a duplicate gives status 1 and a hint, whereas a folder
             // with nothing but uploaded images gives status 0.
             write_processed_image({.path = path("IMG_1.jpg")});
             write_processed_image({.path = path("IMG_2.jpg")});
             create_upload_log(path("IMG_1.jpg"), "upload_success");
             flag_finalization({path("IMG_1.jpg")});
             test::write_text_file(log_file("IMG_2.jpg", DUPLICATE_MARKER), "");
         },
         1,
         "No images to upload.\nPlease check if all images contain the required Vorlane metadata. If not, you can "
         "use \"vorlane_tools process\" to add them\n"},
        {"no upload parameters",
         [&] {
             // One image is complete and one lacks its parameters. The single incomplete image
             // stops the run, and the message counts just that one.
             write_processed_image({.path = path("IMG_1.jpg")});
             write_processed_image({.path = path("IMG_2.jpg")});
             fs::remove(log_file("IMG_2.jpg", "upload_params_process.json"));
         },
         1, "Found 1 files for direct upload which is not supported in v4"},
        {"description file missing",
         [&] {
             write_processed_image({.path = path("IMG_1.jpg")});
             fs::remove(log_file("IMG_1.jpg", "vorlane_image_description.json"));
         },
         1,
         "Please run process first because " + log_file("IMG_1.jpg", "vorlane_image_description.json") +
             " is not generated"},
        {"conflicting members",
         [&] {
             // The upload parameters are replaced by ones that bring a capture time of their own,
             // and the program reports the conflict and does not pick one of the values.
             write_processed_image({.path = path("IMG_1.jpg")});
             save_json(Json{{"key", "seq-1"}, {"VORCaptureTime", "2021_03_04_10_11_12_000"}},
                       log_file("IMG_1.jpg", "upload_params_process.json"));
         },
         1, "Parameter conflicting {"},
        // Last, so that its marker can be looked at below.
        {"only finalization left",
         [&] {
             // The image counts as uploaded but not as finalized, so the run has nothing to send
             // and only writes the missing marker.
             write_processed_image({.path = path("IMG_1.jpg")});
             create_upload_log(path("IMG_1.jpg"), "upload_success");
         },
         0, "Uploading 0 images with valid vorlane tags (Skipping 1)\nDone uploading 0 images.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is cleared before each case and not after it, so the files of the last case
        // are still there for the check below the loop.
        fs::remove_all(images_);
        c.prepare();
        const ProgramResult result = upload();
        if (c.exit_status == 0) {
            expect_completed(result);
            EXPECT_TRUE(contains(result.out, c.output)) << result.out;
        } else {
            EXPECT_EQ(result.exit_status, c.exit_status);
            // Some of these messages go to standard output and others to the error stream, so both
            // are searched.
            EXPECT_TRUE(contains(result.out + result.err, c.output)) << result.out << result.err;
        }
    }
    EXPECT_TRUE(has_marker(path("IMG_1.jpg"), UPLOAD_FINALIZED_MARKER));
    // The service keeps its list of requests over all cases, so two empty lists cover the whole
    // table.
    EXPECT_TRUE(server_.requests("chunk").empty());
    EXPECT_TRUE(server_.requests("finish").empty());

    const ProgramResult missing = run({"upload", "--import_path", dir_ / "nowhere"});
    EXPECT_EQ(missing.exit_status, 1);
    // The text is compared whole: a missing folder is refused before any other line is printed.
    EXPECT_EQ(missing.out, "Error, import directory " + dir_ / "nowhere" + " does not exist, exiting...\n");
    EXPECT_TRUE(events("error").empty());
}

// A sequence several times the largest chunk goes out in chunks of that size, and the program's memory
// grows by about one chunk over that of a tiny upload: the archive is never held whole.
TEST_F(UploadCommandTest, LargeSequenceIsSentInLargestChunksWithFlatMemory) {
    constexpr long MiB = 1048576;
    // The small upload is measured first as a baseline, which takes the program's own size out of
    // the comparison.
    write_processed_image({.path = path("small/IMG_1.jpg")});
    const ProgramResult small = run({"upload", "--import_path", path("small")});
    expect_completed(small);

    // Each image alone is larger than a chunk of 32 MiB, so a chunk boundary falls inside an image
    // and the sending cannot go file by file.
    for (const char* name : {"big/IMG_1.jpg", "big/IMG_2.jpg", "big/IMG_3.jpg", "big/IMG_4.jpg"})
        write_processed_image({.path = path(name), .padding = 34 * MiB});
    const ProgramResult big = run({"upload", "--import_path", path("big")});
    expect_completed(big);
    const Json chunks = server_.requests("chunk");
    // 136 MiB divided by 32 MiB is 4 with 8 MiB over: four full chunks, one with the rest and one
    // empty.
    ASSERT_EQ(chunks.size(), 2u + 6u);  // the small upload's two, then 136 MiB in 32 MiB chunks and the empty end
    // Entries 0 and 1 belong to the small upload, so 2 to 5 are the four full chunks.
    for (size_t i = 2; i < 6; ++i) EXPECT_EQ(chunks[i]["body_size"], 32 * MiB);
    // The archive is larger than the padding although its entries are deflated, so the padding
    // does not shrink and the sizes above hold.
    EXPECT_GT(fs::file_size(stored_archive(server_.finished()[1])), 136u * MiB);
    // The peak is given in KiB, hence the factor. The limit of 48 MiB leaves room for one chunk of
    // 32 MiB and 16 MiB besides, far below the 136 MiB that holding the archive would take.
    const long growth = (big.max_rss_kib - small.max_rss_kib) * 1024;
    EXPECT_LT(growth, 48 * MiB) << "peak " << big.max_rss_kib << " KiB, " << small.max_rss_kib
                                << " KiB for a tiny upload";
}

TEST_F(UploadCommandTest, PassingFailuresAreRetriedWithinTheAttemptsAndEndTheRunWithout) {
    // Each rule is used twice: once for a run without retries, which must fail, and once for a run
    // with three attempts, which must succeed. A refused offset comes before any chunk, so it
    // leaves no failed marker. With the lost answer the service has kept the chunk, and a retry
    // that simply repeated it would send bytes twice.
    const struct {
        const char* name;
        Json rule;
        bool marked_without_retries;  // the run without retries marks the images upload_failed
    } cases[] = {
        {"408", {{"route", "chunk"}, {"nth", 2}, {"status", 408}}, true},
        {"429", {{"route", "chunk"}, {"nth", 2}, {"status", 429}}, true},
        {"500", {{"route", "chunk"}, {"nth", 2}, {"status", 500}}, true},
        {"502", {{"route", "chunk"}, {"nth", 2}, {"status", 502}}, true},
        {"503", {{"route", "chunk"}, {"nth", 2}, {"status", 503}}, true},
        {"504", {{"route", "chunk"}, {"nth", 2}, {"status", 504}}, true},
        {"chunk taken, answer lost", {{"route", "chunk"}, {"nth", 2}, {"drop", true}}, true},
        {"offset refused", {{"route", "offset"}, {"status", 503}}, false},
        {"third request of any kind", {{"route", "any"}, {"nth", 3}, {"status", 500}}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each run, so that each run sends its archive from the start.
        fs::remove_all(images_);
        const std::vector<std::string> failing = two_image_sequence("once_" + std::to_string(++n));
        // The run below uses this rule up, so the same rule is added again for the run with
        // retries.
        server_.add_rule(c.rule);
        const ProgramResult once = upload();
        EXPECT_EQ(once.exit_status, 1);
        EXPECT_FALSE(contains(once.out, "attempt 2")) << once.out;
        EXPECT_EQ(has_marker(failing[0], UPLOAD_FAILED_MARKER), c.marked_without_retries);

        fs::remove_all(images_);
        const std::vector<std::string> images = two_image_sequence("retried_" + std::to_string(n));
        // The service is shared by all cases, so finished uploads are counted as a difference and
        // not from zero.
        const size_t finished_before = server_.finished().size();
        server_.add_rule(c.rule);
        const ProgramResult retried = upload({"--advanced", "--max_attempts", "3"});
        expect_completed(retried);
        EXPECT_TRUE(contains(retried.out, "Upload of sequence seq-1: ")) << retried.out;
        EXPECT_TRUE(contains(retried.out, "; attempt 2 of 3 in ")) << retried.out;
        // The rule strikes once, so the second attempt gets through and a third must not be
        // announced.
        EXPECT_FALSE(contains(retried.out, "attempt 3 of 3")) << retried.out;
        const Json finished = server_.finished();
        ASSERT_EQ(finished.size(), finished_before + 1);
        expect_packed_archive(finished.back());
        // Cutting the three characters "fh_" off the handle leaves the session key that the chunk
        // requests carry in X-Entity-Name.
        const std::string key = finished.back()["file_handle"].get<std::string>().substr(3);
        expect_contiguous_chunks(key, static_cast<std::int64_t>(fs::file_size(stored_archive(finished.back()))));
        for (const auto& image : images) {
            EXPECT_TRUE(has_marker(image, UPLOAD_SUCCESS_MARKER));
            EXPECT_TRUE(has_marker(image, UPLOAD_FINALIZED_MARKER));
            // A failure that a retry overcame must leave no failed marker behind.
            EXPECT_FALSE(has_marker(image, UPLOAD_FAILED_MARKER));
        }
    }
}

TEST_F(UploadCommandTest, RefusalsAreNotRetried) {
    int n = 0;
    // These answers would be the same on a second try, so the program gives up at once even though
    // three attempts are allowed.
    for (const int status : {400, 401, 403}) {
        SCOPED_TRACE(status);
        fs::remove_all(images_);
        const std::vector<std::string> images = two_image_sequence("refused_" + std::to_string(++n));
        // Counted before the run, since the requests of the earlier statuses are still in the
        // service's list.
        const size_t chunks_before = server_.requests("chunk").size();
        server_.add_rule({{"route", "chunk"}, {"status", status}});
        const ProgramResult result = upload({"--advanced", "--max_attempts", "3"});
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_TRUE(contains(result.err, "> HTTP Status: " + std::to_string(status) + "\n")) << result.err;
        EXPECT_FALSE(contains(result.out, "attempt 2")) << result.out;
        // One more chunk request than before: the refused one, and no repetition.
        EXPECT_EQ(server_.requests("chunk").size(), chunks_before + 1);
        EXPECT_TRUE(has_marker(images[0], UPLOAD_FAILED_MARKER));
    }
}

TEST_F(UploadCommandTest, AFinishThatMayHaveReachedTheServiceIsNeverRepeatedAndTheNextRunFinishesIt) {
    // In the first row the service finishes the sequence and only the answer is lost; in the
    // second it refuses and makes none. The program cannot tell the two apart, so it has to act
    // the same way in both, and only the number of sequences differs.
    const struct {
        const char* name;
        Json rule;
        size_t sequences_after_first_run;
    } cases[] = {
        {"answer lost", {{"route", "finish"}, {"drop", true}}, 1},
        {"503", {{"route", "finish"}, {"status", 503}}, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(images_);
        const std::vector<std::string> images = two_image_sequence("finish_" + std::to_string(++n));
        const size_t sequences_before = server_.finished().size();
        const size_t finishes_before = server_.requests("finish").size();
        server_.add_rule(c.rule);
        const ProgramResult first = upload({"--advanced", "--max_attempts", "3"});
        EXPECT_EQ(first.exit_status, 1);
        // Three attempts are allowed, yet the finishing call goes out once: repeating it could
        // make a second sequence if the first call did arrive.
        EXPECT_EQ(server_.requests("finish").size(), finishes_before + 1);
        EXPECT_EQ(server_.finished().size(), sequences_before + c.sequences_after_first_run);
        EXPECT_TRUE(contains(first.out,
                             "The finishing call of sequence seq-1 may have reached the service; its file "
                             "handle fh_hmh_dwkzu_"))
            << first.out;
        for (const auto& image : images) {
            EXPECT_TRUE(has_marker(image, UPLOAD_FAILED_MARKER));
            // The handle is stored with each image next to the failed marker, and the next run
            // needs it to finish without sending the data again.
            EXPECT_TRUE(has_marker(image, UPLOAD_HANDLE_RECORD));
        }

        // Without --max_attempts too: the handle is finished, nothing is sent again.
        const Json sent_before = server_.requests();
        const ProgramResult second = upload();
        expect_completed(second);
        EXPECT_TRUE(contains(second.out,
                             "Sequence seq-1 was sent by an earlier upload; finishing it with the file "
                             "handle that upload kept\nFinishing upload seq-1\nCluster "))
            << second.out;
        const Json sent_after = server_.requests();
        // One request more in total, so the second run did not even ask for an offset.
        ASSERT_EQ(sent_after.size(), sent_before.size() + 1);
        EXPECT_EQ(sent_after.back()["route"], "finish");
        // The last request of the first run was its finishing call, so comparing the last entries
        // of both lists compares the two handles.
        EXPECT_EQ(sent_after.back()["body"]["file_handle"], sent_before.back()["body"]["file_handle"]);
        // In both rows the result is one sequence: finishing the same handle again after a lost
        // answer adds no second one, and after the 503 it makes the first.
        EXPECT_EQ(server_.finished().size(), sequences_before + 1);
        for (const auto& image : images) {
            EXPECT_TRUE(has_marker(image, UPLOAD_SUCCESS_MARKER));
            EXPECT_FALSE(has_marker(image, UPLOAD_FAILED_MARKER));
            // The record has served its purpose once the images are marked as uploaded, and it
            // must be gone.
            EXPECT_FALSE(has_marker(image, UPLOAD_HANDLE_RECORD));
        }
    }

    // A changed image makes the kept handle stale: the sequence is packed and sent again.
    fs::remove_all(images_);
    const std::vector<std::string> images = two_image_sequence("changed");
    // Leaves a kept handle behind once more, so that the change of the image is the only
    // difference from the cases above.
    server_.add_rule({{"route", "finish"}, {"drop", true}});
    EXPECT_EQ(upload({"--advanced", "--max_attempts", "3"}).exit_status, 1);
    // Only the time of the file changes, not its content, and that is enough to make the handle
    // useless, since the archive entries carry the file times.
    set_mtime(images[1], 1614852672);
    const size_t chunks_before = server_.requests("chunk").size();
    const ProgramResult resent = upload();
    expect_completed(resent);
    EXPECT_FALSE(contains(resent.out, "was sent by an earlier upload")) << resent.out;
    // New chunk requests show that the archive was sent again and that the old handle was not
    // used.
    EXPECT_GT(server_.requests("chunk").size(), chunks_before);
}

TEST_F(UploadCommandTest, AFinishThatNeverLeftIsTriedAgain) {
    // The uploads go to the fixture's service, and only the finishing call is led to a port where
    // nothing listens at first. A refused connection means that the call did not arrive, so it may
    // be repeated, unlike in the test before.
    const std::vector<std::string> images = two_image_sequence("late");
    // The graph API's port, closed until a second server on the same data opens it.
    std::string port;
    {
        test::Devserver probe;
        port = probe.graph_endpoint().substr(probe.graph_endpoint().rfind(':') + 1);
    }
    auto env = server_.environment();
    env["VORLANE_GRAPH_API_ENDPOINT"] = "http://127.0.0.1:" + port;
    env["VORLANE_RETRY_BASE_DELAY"] = "3";  // a first wait of 1.5 to 3 s, time enough to start it
    env["GLOBAL_CONFIG_FILEPATH"] = store_;
    env["TMPDIR"] = scratch_;
    // The session is started without the fixture's run(), so the store and the folders are set by
    // hand, and the event channel is left out.
    env["NODE_CHANNEL_FD"] = std::nullopt;

    // The run says when the refused finish is to be tried again; the service opens only then.
    test::TerminalSession run(
        {test::tools_binary(), "upload", "--import_path", images_, "--advanced", "--max_attempts", "2"}, env);
    // Waiting for this text makes the order certain: the first finishing call has failed before
    // the second server is started.
    run.expect("attempt 2 of 2 in ");
    // The optional lets the server be built at this point and still live until the checks at the
    // end. It works on the data folder of the first server, where the uploaded archive lies.
    std::optional<test::Devserver> graph;
    graph.emplace(std::vector<std::string>{"--port", port}, server_.data_dir());
    EXPECT_EQ(run.wait(120), 0) << run.output();

    EXPECT_TRUE(contains(run.output(),
                         "Upload of sequence seq-1: POST http://127.0.0.1:" + port + "/finish_upload failed: "))
        << run.output();
    EXPECT_FALSE(contains(run.output(), "may have reached the service")) << run.output();
    // The second server saw one finishing call, as the first one had no one to reach.
    EXPECT_EQ(graph->requests("finish").size(), 1u);
    EXPECT_TRUE(has_marker(images[0], UPLOAD_SUCCESS_MARKER));
    // The handle record is dropped after the late success too, just as after a finish that worked
    // at once.
    EXPECT_FALSE(has_marker(images[0], UPLOAD_HANDLE_RECORD));
}

// A sequence the service finished is recorded on every image before any is marked: when marking stops
// half-way (a kill or a full disk; here an upload_failed marker that cannot be removed), the next run
// marks the rest and sends nothing, where packing them again would make a second sequence of them.
TEST_F(UploadCommandTest, AFinishedSequenceWhoseMarkingStoppedIsMarkedByTheNextRunWithoutSendingAgain) {
    std::vector<std::string> images;
    for (const char* name : {"a/IMG_1.jpg", "a/IMG_2.jpg", "a/IMG_3.jpg", "a/IMG_4.jpg"}) {
        images.push_back(path(name));
        write_processed_image({.path = images.back()});
        // All images start out with a failed marker, so marking one as uploaded includes removing
        // that file; this is the step that the test then blocks.
        create_upload_log(images.back(), UPLOAD_FAILED_MARKER);
    }
    // The marker of the third image is replaced by a folder of the same name with a file in it.
    // Removing a folder that is not empty fails, so the marking stops there.
    const std::string blocker = log_rootpath(images[2]) + "/" + UPLOAD_FAILED_MARKER;
    fs::remove(blocker);
    test::write_text_file(blocker + "/held", "");

    const ProgramResult stopped = upload();
    EXPECT_EQ(stopped.exit_status, 1);
    // The cluster line proves that the service had finished the sequence before the marking went
    // wrong.
    EXPECT_TRUE(contains(stopped.out, "Finishing upload seq-1\nCluster 1 created\n")) << stopped.out;
    EXPECT_FALSE(contains(stopped.out, "Done uploading")) << stopped.out;
    EXPECT_TRUE(contains(stopped.err,
                         "Sequence seq-1 was finished as cluster 1, but marking its images uploaded failed: "))
        << stopped.err;
    // Images are marked in order: the second was reached, the third could not be marked, and the
    // fourth was not tried.
    EXPECT_TRUE(has_marker(images[1], UPLOAD_SUCCESS_MARKER));
    EXPECT_FALSE(has_marker(images[2], UPLOAD_SUCCESS_MARKER));
    EXPECT_FALSE(has_marker(images[3], UPLOAD_SUCCESS_MARKER));

    fs::remove_all(blocker);
    // The full list of requests is kept, not just its length, so the comparison below rules out
    // any new request.
    const Json sent_before = server_.requests();
    const ProgramResult completed = upload();
    expect_completed(completed);
    // Two images were marked before the stop and are skipped; the other two are recorded as
    // uploaded, and "Done" counts only those two.
    EXPECT_TRUE(
        contains(completed.out,
                 "Uploading 2 images with valid vorlane tags (Skipping 2)\n"
                 "Sequence seq-1 was finished by an earlier upload as cluster 1; recording 2 of its images "
                 "as uploaded without sending them again\nDone uploading 2 images.\n"))
        << completed.out;
    EXPECT_EQ(server_.requests(), sent_before);
    EXPECT_EQ(server_.finished().size(), 1u);
    for (const std::string& image : images) {
        SCOPED_TRACE(image);
        EXPECT_TRUE(has_marker(image, UPLOAD_SUCCESS_MARKER));
        EXPECT_TRUE(has_marker(image, UPLOAD_FINALIZED_MARKER));
        EXPECT_FALSE(has_marker(image, UPLOAD_FAILED_MARKER));
        // Once all images are marked, both records must be gone from each of them, including the
        // two that the first run had marked.
        EXPECT_FALSE(has_marker(image, UPLOAD_FINISHED_RECORD));
        EXPECT_FALSE(has_marker(image, UPLOAD_HANDLE_RECORD));
    }
}

// An answer announced as 1 MiB and sent 2 bytes a second never stalls, yet the request ends at its
// deadline (2 s here; 4 s for a chunk of 1 MiB) and counts as a passing failure.
TEST_F(UploadCommandTest, AnAnswerThatTricklesInEndsAtTheDeadlineAndIsTriedAgain) {
    // This reaches the program through run(), which adds these variables last.
    extra_env_["VORLANE_REQUEST_DEADLINE"] = "2";
    // As with refused requests, a failure at the offset question leaves the images unmarked, and
    // one at a chunk marks them as failed.
    const struct {
        const char* route;
        bool marked_failed;
    } cases[] = {{"offset", false}, {"chunk", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        // At 2 bytes a second the 1048576 bytes would take 524288 seconds, about six days, so the
        // run can only end through the deadline.
        const Json rule{{"route", c.route}, {"answer_bytes", 1048576}, {"answer_bytes_per_second", 2}};
        fs::remove_all(images_);
        const std::vector<std::string> failing = two_image_sequence(std::string("once_") + c.route);
        server_.add_rule(rule);
        const ProgramResult once = upload();
        EXPECT_EQ(once.exit_status, 1);
        // Without retries the timeout is what ends the run, so it stands on the error stream; with
        // retries, further down, it is part of the notice on standard output.
        EXPECT_TRUE(contains(once.err, "timed out")) << once.err;
        EXPECT_EQ(has_marker(failing[0], UPLOAD_FAILED_MARKER), c.marked_failed);

        fs::remove_all(images_);
        const std::vector<std::string> images = two_image_sequence(std::string("retried_") + c.route);
        // The first rule was spent on the run without retries, so the slow answer has to be
        // ordered again.
        server_.add_rule(rule);
        const ProgramResult retried = upload({"--advanced", "--max_attempts", "2"});
        expect_completed(retried);
        EXPECT_TRUE(contains(retried.out, "timed out")) << retried.out;
        EXPECT_TRUE(contains(retried.out, "; attempt 2 of 2 in ")) << retried.out;
        for (const std::string& image : images) EXPECT_TRUE(has_marker(image, UPLOAD_SUCCESS_MARKER));
    }
}

TEST_F(UploadCommandTest, AHugeErrorAnswerIsShownCut) {
    two_image_sequence("a");
    // The answer has 8 MiB, 128 times the 65536 bytes that the program shows.
    server_.add_rule({{"route", "chunk"}, {"status", 500}, {"answer_bytes", 8 * 1048576}});
    const ProgramResult result = upload();
    EXPECT_EQ(result.exit_status, 1);
    // The service fills the answer with "x". Finding 65536 of them between the status line and the
    // note about the cut fixes where the text ends. On a failure only the first 200 characters are
    // printed.
    EXPECT_TRUE(contains(
        result.err, "> HTTP Status: 500\n" + std::string(65536, 'x') + "\n[the answer was cut after 65536 bytes]"))
        << result.err.substr(0, 200);
    // Leaves under 4500 bytes for everything besides the shown part, so the answer cannot have
    // been printed a second time.
    EXPECT_LT(result.err.size(), 70000u);
}

TEST_F(UploadCommandTest, WithAttemptsGivenASequenceThatKeepsFailingDoesNotStopTheNext) {
    const std::vector<std::string> first = two_image_sequence("a", "seq-a");
    const std::vector<std::string> second = two_image_sequence("b", "seq-b");
    // The count equals the number of attempts, so both tries of seq-a fail and seq-b then meets a
    // service that works.
    server_.add_rule({{"route", "chunk"}, {"status", 503}, {"count", 2}});
    const ProgramResult result = upload({"--advanced", "--max_attempts", "2"});
    // The run goes on to seq-b but still ends with status 1, so a caller learns that something is
    // missing.
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(contains(result.out, "Upload of sequence seq-a: ")) << result.out;
    EXPECT_TRUE(contains(result.out, "Finishing upload seq-b\nCluster 1 created\n")) << result.out;
    EXPECT_TRUE(contains(result.err, "> HTTP Status: 503\n")) << result.err;
    // The failure is summed up at the end, with the number of failed sequences out of all of them.
    EXPECT_TRUE(contains(result.err, "1 of 2 sequences could not be uploaded; run the upload again to send them"))
        << result.err;
    EXPECT_TRUE(has_marker(first[0], UPLOAD_FAILED_MARKER));
    EXPECT_TRUE(has_marker(second[0], UPLOAD_SUCCESS_MARKER));

    // The rule is used up by now, so the same command sends what was left over and completes.
    const ProgramResult again = upload({"--advanced", "--max_attempts", "2"});
    expect_completed(again);
    EXPECT_TRUE(has_marker(first[0], UPLOAD_SUCCESS_MARKER));
}

// Four sequences sent three at a time give the archives, markers, messages and summary of a run that
// sends them one at a time (the same tree again once its upload markers are gone: the service then holds
// the archives already, and the same archives make the same sequences).
TEST_F(UploadCommandTest, SequencesSentSideBySideGiveTheOutcomeOfOneAtATime) {
    // Three images of 600 KiB make about 1.76 MiB per sequence, more than one chunk of 1 MiB, so
    // the chunks of different sequences can mix while they are sent.
    std::vector<std::string> images;
    for (const char* sequence : {"s1", "s2", "s3", "s4"}) {
        for (const char* name : {"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg"}) {
            images.push_back(path(std::string(sequence) + "/" + name));
            write_processed_image({.path = images.back(), .sequence = sequence, .padding = 600 * 1024});
        }
    }
    // The upload markers of every image, time stamps aside (upload_success_<time> counts as
    // upload_success); with `remove`, they are removed too.
    const auto upload_markers = [&](bool remove = false) {
        std::vector<std::string> found;
        for (const std::string& image : images) {
            for (const auto& entry : fs::directory_iterator(log_rootpath(image))) {
                const std::string name = entry.path().filename().string();
                for (const char* marker : {UPLOAD_SUCCESS_MARKER, UPLOAD_FAILED_MARKER, UPLOAD_FINALIZED_MARKER}) {
                    // Only a match at the very start of the name counts. upload_success_<time> is
                    // therefore entered as upload_success, and the lists of two runs made at
                    // different times can be equal.
                    if (name.rfind(marker, 0) != 0) continue;
                    found.push_back(image + " " + marker);
                    if (remove) fs::remove(entry.path());
                }
            }
        }
        // A folder is listed in no fixed order, so the list is sorted before two of them are
        // compared.
        std::sort(found.begin(), found.end());
        return found;
    };
    // With several threads the lines of different sequences can come in another order, so only the
    // set of lines is compared and not their order.
    const auto sorted_lines = [](const std::string& text) {
        std::vector<std::string> found;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) found.push_back(line);
        std::sort(found.begin(), found.end());
        return found;
    };

    // Three threads for four sequences: one of them has to wait until a thread is free.
    const ProgramResult side_by_side = upload({"--advanced", "--number_threads", "3"});
    expect_completed(side_by_side);
    const Json finished = server_.finished();
    ASSERT_EQ(finished.size(), 4u);
    for (const Json& done : finished) expect_packed_archive(done);
    // Each "Finishing upload" line is followed by its own cluster line.
    std::vector<std::string> out_lines;
    std::istringstream out_text(side_by_side.out);
    for (std::string line; std::getline(out_text, line);) out_lines.push_back(line);
    // Looked at in the original order, since sorting would hide a line of another sequence that
    // slipped in between the two.
    for (size_t i = 0; i < out_lines.size(); ++i) {
        if (out_lines[i].rfind("Finishing upload ", 0) != 0) continue;
        // Stops the test before the next line is read if a "Finishing upload" line were the last
        // one.
        ASSERT_LT(i + 1, out_lines.size());
        EXPECT_EQ(out_lines[i + 1].rfind("Cluster ", 0), 0u) << side_by_side.out;
    }
    // The events of each sequence are whole and count its bytes in order.
    std::map<std::string, std::int64_t> uploaded;
    // Events of different sequences may alternate in the file, so each sequence has its own
    // running sum; within one sequence the order must still hold.
    for (const Json& event : events()) {
        const std::string uuid = event["sequence_uuid"].get<std::string>();
        uploaded[uuid] += event["chunk_size"].get<std::int64_t>();
        EXPECT_EQ(event["uploaded_bytes"], uploaded[uuid]);
    }
    EXPECT_EQ(uploaded.size(), 4u);
    // Taken before the markers are removed; the call after it uses the same helper to delete them
    // and ignores the list.
    const std::vector<std::string> markers = upload_markers();

    upload_markers(true);
    const ProgramResult one_at_a_time = upload();
    expect_completed(one_at_a_time);
    // The list of finished uploads has not changed at all, so the second run led to the same
    // handles and added no sequence.
    EXPECT_EQ(server_.finished(), finished);
    EXPECT_EQ(sorted_lines(side_by_side.out), sorted_lines(one_at_a_time.out));
    EXPECT_EQ(upload_markers(), markers);
    // Three entries for each of the 12 images make 36. This guards against two lists that are
    // equal only because both are empty.
    EXPECT_EQ(markers.size(), 3 * images.size());  // success, its time-stamped copy, finalized
}

// On a terminal, sequences sent side by side each have their progress line, and the message lines pass
// between the bars whole.
TEST_F(UploadCommandTest, SideBySideProgressOnATerminalKeepsMessageLinesWhole) {
    // Two sequences for two threads, so both can be under way at the same time and their bars
    // share the screen.
    two_image_sequence("a", "seq-a");
    two_image_sequence("b", "seq-b");
    // The terminal session does not go through run(), so the store and the scratch folder are
    // handed over here.
    auto env = server_.environment();
    env["GLOBAL_CONFIG_FILEPATH"] = store_;
    env["TMPDIR"] = scratch_;
    env["NODE_CHANNEL_FD"] = std::nullopt;
    test::TerminalSession terminal(
        {test::tools_binary(), "upload", "--import_path", images_, "--advanced", "--number_threads", "2"}, env);
    // The output is read after the wait, so the text holds everything up to the end of the
    // program.
    EXPECT_EQ(terminal.wait(120), 0) << terminal.output();
    const std::string& screen = terminal.output();
    for (const char* line :
         {"Finishing upload seq-a\nCluster ", "Finishing upload seq-b\nCluster ", "\nDone uploading 4 images.\n"})
        EXPECT_TRUE(contains(screen, line)) << line << " in\n" << screen;
    // Each sequence's bar, named after its folder, and the bar of the whole upload end once, at their
    // total, on a line of their own.
    for (const char* label :
         {"Uploading a (2 images): 100%", "Uploading b (2 images): 100%", "Uploading 2 sequences: 100%"}) {
        // A bar at 100% may be drawn several times. A drawing counts as the final one if a line
        // break comes before the next escape character, because a redraw starts with an escape. If
        // no escape follows, find gives npos, the largest value, and the line break still counts
        // as first.
        size_t finished_bars = 0;
        for (size_t at = 0; (at = screen.find(label, at)) != std::string::npos; ++at)
            finished_bars += screen.find('\n', at) < screen.find("\033", at);
        // Zero would mean that the bar was cut off or overwritten, and two that it was left
        // standing on the screen twice.
        EXPECT_EQ(finished_bars, 1u) << label << " in\n" << screen;
    }
}

}  // namespace
}  // namespace vorlane
