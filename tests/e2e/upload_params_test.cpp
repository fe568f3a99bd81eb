// Runs of extract_upload_params on images whose user and sequence results are made by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/json_format.hpp"
#include "service/config.hpp"
#include "support/devserver.hpp"
#include "support/event_file.hpp"
#include "support/image_builder.hpp"
#include "support/log_files.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using test::contains;
using test::file_exists;
using test::has_log_file;
using test::log_file;
using test::ProgramResult;
using test::read_text_file;
using test::write_log_file;
using test::write_text_file;

// An image that went through the user step (with `user_record`) and the sequencing step.
void sequenced(const std::string& image, const Json& user_record, const std::string& uuid) {
    // Calling this again on an image replaces the picture and these records but leaves the other
    // log files alone, which is how the tests play a second sequencing. A null user_record leaves
    // out user_process.json, as if the user step had not run.
    write_text_file(image, test::tiny_jpeg());
    if (!user_record.is_null()) write_log_file(image, "user_process.json", user_record.dump(4));
    write_log_file(image, "sequence_process.json", Json{{"VORSequenceUUID", uuid}}.dump(4));
    write_log_file(image, "sequence_process_success", "");
}

// Two different identifiers let the tests tell whose sequence, or which of two sequencings, a
// recorded key came from.
const std::string SEQUENCE_UUID_A = "0b7a3c52-8f1e-4d6a-9c2b-5e4f3a2b1c0d";
const std::string SEQUENCE_UUID_B = "6f5e4d3c-2b1a-4098-8776-655443322110";

// The store and the event file lie in home_ and the images in dir_, so a test can check that the
// image folder stays empty while the program writes elsewhere.
class UploadParamsTest : public ::testing::Test {
protected:
    // The import path and the user name are left to each test; this only puts the command in front
    // and points the store, the home folder and the event channel into the test's own folders.
    ProgramResult run(Args args, const std::string& input = "") const {
        args.insert(args.begin(), {"--advanced", "extract_upload_params"});
        test::RunOptions options;
        options.env = server_.environment();
        options.env["HOME"] = home_.path();
        options.env["GLOBAL_CONFIG_FILEPATH"] = store_;
        options.env["NODE_CHANNEL_FD"] = events_.channel();
        options.input = input;
        return test::run_tool(args, options);
    }
    // A store that knows carol, written as a user would.
    void store_carol() const {
        // Only the store is set here, with neither the service nor the event channel. The key on
        // the command line makes a login needless, and no event of this run gets into the file
        // that statuses() reads. A failed ASSERT ends this helper, not the test.
        test::RunOptions options;
        options.env = {{"GLOBAL_CONFIG_FILEPATH", store_}};
        ASSERT_EQ(
            test::run_tool({"--advanced", "authenticate", "--user_name", "carol", "--user_key", "1234"}, options)
                .exit_status,
            0);
    }
    // The file collects the events of all runs made so far. A later event for the same image
    // replaces the earlier one in the map, so this shows the last status of each image and not how
    // often it was reported.
    std::map<std::string, std::string> statuses() const {
        std::map<std::string, std::string> out;
        for (const Json& event : events_.events()) {
            if (event["type"] == "upload_params_process")
                out[event["payload"]["image"]] = event["payload"]["status"];
        }
        return out;
    }

    // home_ comes before store_ and events_, which are built from it. The service knows dora
    // alone; carol exists only in the store that store_carol() writes, and erin nowhere.
    test::TempDir home_;
    test::TempDir dir_;
    std::string store_ = home_ / "store";
    test::EventFile events_{home_ / "events"};
    test::Devserver server_{{"--user", "dora@example.com:secret:77"}};
};

// The name of the user comes from the command line, while the key, the organization and the
// privacy come from each image's own record.
TEST_F(UploadParamsTest, RecordsParametersFromEachImagesOwnRecords) {
    store_carol();
    // The record says alice and the run says carol. The expected file below pairs "key_a" with
    // "carol", which shows where each value was taken from.
    const std::string org = dir_ / "org.jpg";
    sequenced(org,
              {{"VORSettingsUsername", "alice"},
               {"VORSettingsUserKey", "key_a"},
               {"VOROrganizationKey", "org_1"},
               {"VORPrivate", true}},
              SEQUENCE_UUID_A);
    // This image lies in a subfolder and its record has neither an organization nor a privacy
    // flag, so it covers both the search below the import path and the defaults, null and false.
    const std::string plain = dir_ / "sub/plain.jpg";
    sequenced(plain, {{"VORSettingsUsername", "alice"}, {"VORSettingsUserKey", "key_b"}}, SEQUENCE_UUID_B);
    // The marker already exists with some text in it, so the test can tell creating a missing
    // marker from writing over one.
    write_log_file(plain, "manual_upload", "left as it was");

    const ProgramResult result = run({"--import_path", dir_.path(), "--user_name", "carol"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "Running upload_params_process for 2 images, skipping 0 images.\n"))
        << result.out;
    EXPECT_TRUE(result.out.ends_with("Sub process ended\n")) << result.out;

    // Compared as text: the order of the members, the indent of four spaces and the missing line
    // break at the end are all part of what is expected.
    EXPECT_EQ(read_text_file(log_file(org, "upload_params_process.json")),
              "{\n    \"key\": \"" + SEQUENCE_UUID_A + "\",\n    \"sequence_uuid\": \"" + SEQUENCE_UUID_A +
                  "\",\n    \"user_key\": \"key_a\",\n    \"user_name\": \"carol\",\n"
                  "    \"organization_key\": \"org_1\",\n    \"private\": true\n}");
    // Compared as parsed values, since the layout was checked above; what counts here is that the
    // missing members are written as null and false and not left out.
    EXPECT_EQ(Json::parse(read_text_file(log_file(plain, "upload_params_process.json"))),
              (Json{{"key", SEQUENCE_UUID_B},
                    {"sequence_uuid", SEQUENCE_UUID_B},
                    {"user_key", "key_b"},
                    {"user_name", "carol"},
                    {"organization_key", nullptr},
                    {"private", false}}));
    EXPECT_TRUE(has_log_file(org, "upload_params_process_success"));
    // Where no marker existed an empty one is created; the next line shows that an existing one
    // keeps its text.
    EXPECT_EQ(read_text_file(log_file(org, "manual_upload")), "");
    EXPECT_EQ(read_text_file(log_file(plain, "manual_upload")), "left as it was");
    // The whole map is compared, so an event for some other path would fail this too.
    EXPECT_EQ(statuses(), (std::map<std::string, std::string>{{org, "success"}, {plain, "success"}}));
    EXPECT_TRUE(server_.requests().empty());  // carol was known: nobody was asked

    // A new sequencing makes the parameters of its images outdated: a plain run takes them again, and a
    // rerun recomputes everything from the records as they are now.
    sequenced(org, {{"VORSettingsUserKey", "key_c"}}, SEQUENCE_UUID_B);
    // Only org.jpg was sequenced again. The untouched plain.jpg keeps its result and is the one
    // image skipped.
    EXPECT_TRUE(contains(run({"--import_path", dir_.path(), "--user_name", "carol"}).out,
                         "Running upload_params_process for 1 images, skipping 1 images.\n"));
    // The key is now that of the second sequencing, so the run replaced the old file.
    EXPECT_EQ(Json::parse(read_text_file(log_file(org, "upload_params_process.json")))["key"], SEQUENCE_UUID_B);
    // The same command once more finds nothing outdated, so taking an image again settles it and
    // does not repeat on each run.
    EXPECT_TRUE(contains(run({"--import_path", dir_.path(), "--user_name", "carol"}).out,
                         "Running upload_params_process for 0 images, skipping 2 images.\n"));
    // With --rerun the images that the run before had skipped are done again as well.
    ASSERT_EQ(run({"--import_path", dir_.path(), "--user_name", "carol", "--rerun"}).exit_status, 0);
    const Json again = Json::parse(read_text_file(log_file(org, "upload_params_process.json")));
    EXPECT_EQ(again["key"], SEQUENCE_UUID_B);
    EXPECT_EQ(again["user_key"], "key_c");
    // The new record has no organization. A null here shows that the file was built afresh, as a
    // merge with the old one would have kept "org_1".
    EXPECT_EQ(again["organization_key"], nullptr);
}

// Four images fail for four different reasons in one run, and one failure must not keep the others
// from being looked at.
TEST_F(UploadParamsTest, RefusedImagesFailButStillGetTheManualUploadMarker) {
    store_carol();
    const Json user = {{"VORSettingsUserKey", "key_a"}};
    // The bare picture has no log files at all, so it is not even known to have been sequenced.
    const std::string no_logs = dir_ / "no_logs.jpg";
    write_text_file(no_logs, test::tiny_jpeg());
    const std::string not_sequenced = dir_ / "not_sequenced.jpg";
    sequenced(not_sequenced, user, SEQUENCE_UUID_A);
    // Swapping the success marker for the failed one leaves the sequence record itself intact, so
    // the marker alone has to decide.
    fs::remove(log_file(not_sequenced, "sequence_process_success"));
    write_log_file(not_sequenced, "sequence_process_failed", "");
    const std::string no_user = dir_ / "no_user.jpg";
    // The null record means that no user_process.json is written, while the sequencing looks
    // complete.
    sequenced(no_user, nullptr, SEQUENCE_UUID_A);
    const std::string no_uuid = dir_ / "no_uuid.jpg";
    sequenced(no_uuid, user, SEQUENCE_UUID_A);
    // The success marker stays but the record loses its identifier, so the marker is not enough on
    // its own. The old parameters written next must be gone after the run.
    write_log_file(no_uuid, "sequence_process.json", "{\"VORCaptureTime\": \"2021_03_04_10_00_00_000\"}");
    write_log_file(no_uuid, "upload_params_process.json", "{\"key\": \"stale\"}");

    const ProgramResult result = run({"--import_path", dir_.path(), "--user_name", "carol"});
    // Refused images do not fail the command: it still exits with 0, and the warnings and markers
    // carry the news.
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    const char* tail = ", therefore it will not be included in the upload params processing.\n";
    for (const std::string& line : {"Warning, sequence process has not been done for image " + no_logs + tail,
                                    "Warning, sequence process failed for image " + not_sequenced + tail,
                                    "Warning, user key not in user data for image " + no_user + tail,
                                    "Warning, sequence uuid not in sequence data for image " + no_uuid + tail}) {
        EXPECT_TRUE(contains(result.out, line)) << line << "\n" << result.out;
    }
    for (const std::string& image : {no_logs, not_sequenced, no_user, no_uuid}) {
        SCOPED_TRACE(image);
        EXPECT_TRUE(has_log_file(image, "upload_params_process_failed"));
        // For no_uuid this checks that the stale file was deleted; for the other three, that none
        // was made.
        EXPECT_FALSE(has_log_file(image, "upload_params_process.json"));
        EXPECT_TRUE(has_log_file(image, "manual_upload"));
    }
    // The map names all four images and nothing else, so each refusal was also reported as an
    // event.
    EXPECT_EQ(statuses(),
              (std::map<std::string, std::string>{
                  {no_logs, "failed"}, {no_user, "failed"}, {no_uuid, "failed"}, {not_sequenced, "failed"}}));
}

// Apart from its duplicate marker the image is ready, so that marker is the only reason it can be
// left out.
TEST_F(UploadParamsTest, DuplicateLosesItsParametersAndGetsNothingNew) {
    store_carol();
    const std::string duplicate = dir_ / "dup.jpg";
    sequenced(duplicate, {{"VORSettingsUserKey", "key_a"}}, SEQUENCE_UUID_A);
    write_log_file(duplicate, "duplicate", "");
    // Parameters from an earlier time, before the image counted as a duplicate, must not survive
    // the run.
    write_log_file(duplicate, "upload_params_process.json", "{\"key\": \"old\"}");

    const ProgramResult result = run({"--import_path", dir_.path(), "--user_name", "carol"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_FALSE(has_log_file(duplicate, "upload_params_process.json"));
    // A duplicate is neither a success nor a failure. It also differs from the refused images
    // above, which do get manual_upload.
    for (const char* name : {"upload_params_process_success", "upload_params_process_failed", "manual_upload"})
        EXPECT_FALSE(has_log_file(duplicate, name)) << name;
    EXPECT_TRUE(statuses().empty());
}

// Finding the images comes first, then the sign-in, then the work on the images; the two halves of
// this test pin both borders.
TEST_F(UploadParamsTest, UnknownUserSignsInOnceBeforeAnyImageAndAnEmptyListWritesNothing) {
    // The folder is empty, yet the sign-in still takes place; the two input lines answer its
    // questions for the e-mail and the password.
    const ProgramResult result =
        run({"--import_path", dir_.path(), "--user_name", "dora"}, "dora@example.com\nsecret\n");
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    // The order of the lines is the point: the sign-in line must come after the count and after
    // the notice that there is nothing to do.
    EXPECT_TRUE(
        result.out.starts_with("Running upload_params_process for 0 images, skipping 0 images.\n"
                               "No images to run upload params process\n"
                               "If the images have already been processed and not yet uploaded, they can be "
                               "processed again, by passing the argument --rerun\n"
                               "Sign in for user dora\n"))
        << result.out;
    EXPECT_TRUE(result.out.ends_with("Sub process ended\n")) << result.out;
    EXPECT_EQ(server_.requests("login").size(), 1u);
    // The service was started with key 77 for dora, so the value in the store came from the login.
    EXPECT_EQ(load_user(load_config(store_), "dora")["VORSettingsUserKey"], "77");
    EXPECT_TRUE(fs::is_empty(dir_.path()));

    // A sign-in that cannot happen ends the run before any image is touched.
    const std::string image = dir_ / "a.jpg";
    // This image has everything it needs, so the missing sign-in is the only thing that can stop
    // it.
    sequenced(image, {{"VORSettingsUserKey", "key_a"}}, SEQUENCE_UUID_A);
    // No input is given, so the questions for erin meet the end of the standard input and the run
    // stops with status 1.
    const ProgramResult refused = run({"--import_path", dir_.path(), "--user_name", "erin"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_TRUE(contains(refused.out, "Sign in for user erin\n")) << refused.out;
    // The image gets no failed marker here, unlike with the empty user name below, so a later run
    // finds it as it was.
    EXPECT_FALSE(has_log_file(image, "upload_params_process_failed"));
    EXPECT_FALSE(has_log_file(image, "manual_upload"));
}

// An empty name is refused after the images were listed, so they are marked as failed and
// reported, but they get no manual_upload.
TEST_F(UploadParamsTest, EmptyUserNameFailsEveryListedImage) {
    const std::string image = dir_ / "a.jpg";
    sequenced(image, {{"VORSettingsUserKey", "key_a"}}, SEQUENCE_UUID_A);
    const ProgramResult result = run({"--import_path", dir_.path(), "--user_name", ""});
    EXPECT_EQ(result.exit_status, 1);
    // The message goes to standard output, and the closing line "Sub process ended" must be
    // missing because the run ends at once.
    EXPECT_TRUE(contains(result.out, "Error, must provide a valid user name, exiting...\n")) << result.out;
    EXPECT_FALSE(contains(result.out, "Sub process ended")) << result.out;
    EXPECT_TRUE(has_log_file(image, "upload_params_process_failed"));
    EXPECT_FALSE(has_log_file(image, "manual_upload"));
    EXPECT_EQ(statuses(), (std::map<std::string, std::string>{{image, "failed"}}));
    // The store was not there before, and refusing the name must not create it.
    EXPECT_FALSE(file_exists(store_));
}

}  // namespace
}  // namespace vorlane
