// Runs of extract_user_data against the local stand-in service: the user records it leaves, the sign-in
// and the organization lookup it makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json_format.hpp"
#include "service/config.hpp"
#include "support/devserver.hpp"
#include "support/image_builder.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::contains;
using test::count_of;
using test::Devserver;
using test::file_exists;
using test::ProgramResult;
using test::read_text_file;
using test::TempDir;
using Args = std::vector<std::string>;

// The record lies beside its image and is named by the stem, so imgs/sub/c.jpg has
// imgs/sub/.vorlane/logs/c/user_process.json. The extension is dropped, so two images of one
// folder must differ in more than their extension.
std::string user_file(const std::string& image) {
    const fs::path path(image);
    return (path.parent_path() / ".vorlane/logs" / path.stem() / "user_process.json").string();
}

// Gives a test its own folder with three images, its own user store and its own service. A test
// fills the store through store_key_user or sign_in_alice, runs extract over the images, then
// compares the records, the printed text and the requests that server_ has counted.
class UserPropertiesTest : public ::testing::Test {
protected:
    // The account and organization given here are the ones the tests expect back: key 1001 in
    // alice's records, and the name and description of org-7 in the printed lookup. The third
    // image sits in a subfolder, so the runs must also go below the import folder.
    UserPropertiesTest()
        : server_({"--user", "alice@example.com:wonder land:1001", "--organization",
                   "org-7:Road Crew:Mapping the county roads"}) {
        images_ = {dir_ / "imgs/a.jpg", dir_ / "imgs/b.jpg", dir_ / "imgs/sub/c.jpg"};
        for (const auto& image : images_) test::write_text_file(image, test::tiny_jpeg());
    }

    // The service's environment is copied first and the two entries after it are set on top, so
    // the store path holds whatever the service's environment contains. The input is what the
    // program's prompts read.
    ProgramResult tool(const Args& args, const std::string& input = "") const {
        test::RunOptions options;
        options.env = server_.environment();
        options.env["GLOBAL_CONFIG_FILEPATH"] = store_;
        options.env["NODE_CHANNEL_FD"] = std::nullopt;
        options.input = input;
        return test::run_tool(args, options);
    }
    // The fixed arguments go in front of the caller's. The list is taken by value, so a caller's
    // own list, such as a row of a case table, stays as it was.
    ProgramResult extract(Args args, const std::string& input = "") const {
        args.insert(args.begin(), {"--advanced", "extract_user_data", "--import_path", dir_ / "imgs"});
        return tool(args, input);
    }
    // A failed ASSERT leaves this helper but not the test that called it, which runs on with the
    // failure recorded.
    void store_key_user(const std::string& name, const std::string& key) const {
        ASSERT_EQ(tool({"--advanced", "authenticate", "--user_name", name, "--user_key", key}).exit_status, 0);
    }
    // This costs one login request at the service, which tests that count logins have to allow
    // for.
    void sign_in_alice() const {
        const ProgramResult result = tool({"--advanced", "authenticate", "--user_name", "alice", "--user_email",
                                           "alice@example.com", "--user_password", "wonder land"});
        ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    }
    // Reads the store file with the program's own loaders, so a test can look for the real token
    // in the output.
    std::string token_of(const std::string& user) const {
        return load_user(load_config(store_), user)["user_upload_token"];
    }
    // Every record's text, which must be the same for every image.
    std::string the_one_record() const {
        const std::string first = read_text_file(user_file(images_[0]));
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // The trace names the image that differs.
        for (const auto& image : images_) EXPECT_EQ(read_text_file(user_file(image)), first) << image;
        return first;
    }
    // Both folders are checked because records lie beside their images: a.jpg and b.jpg share one
    // .vorlane folder, while c.jpg has its own under sub.
    bool nothing_recorded() const {
        return !fs::exists(dir_ / "imgs/.vorlane") && !fs::exists(dir_ / "imgs/sub/.vorlane");
    }

    // dir_ must stay declared before store_, whose initializer uses it. Members are destroyed in
    // reverse order, so the service goes before the folder does.
    TempDir dir_;
    std::string store_ = dir_ / "home/.config/vorlane/configs/store";
    Devserver server_;
    std::vector<std::string> images_;
};

// The stored items, keys added by hand included, go into every record; the upload token never does.
TEST_F(UserPropertiesTest, StoredUserGoesIntoEveryRecordWithoutItsToken) {
    store_key_user("bob", "1234");
    // The line is added at the end of the file, which makes it bob's, as he is the one user stored
    // here.
    test::write_text_file(store_, read_text_file(store_) + "team = north\n");

    const ProgramResult result = extract({"--user_name", "bob"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "Running user_process for 3 images, skipping 0 images.\nSub process ended\n");
    // Compared as text, so the order of the members and the indentation count too.
    EXPECT_EQ(the_one_record(),
              "{\n"
              "    \"VORSettingsUsername\": \"Lxujl_KBAWlbxqvklVrcdiyky\",\n"
              "    \"VORSettingsUserKey\": \"1234\",\n"
              "    \"team\": \"north\"\n"
              "}");
    for (const auto& image : images_) {
        EXPECT_TRUE(file_exists(fs::path(user_file(image)).replace_filename("user_process_success").string()));
    }
    // A user stored with a key needs nothing from the service when no organization is asked for.
    EXPECT_TRUE(server_.requests().empty()) << server_.requests().dump();
}

TEST_F(UserPropertiesTest, OrganizationIsLookedUpOncePerRunWithTheStoredToken) {
    sign_in_alice();
    const std::string token = token_of("alice");
    const struct {
        Args options;
        const char* organization_members;  // what the record holds after the user's items
    } cases[] = {
        {{"--organization_key", "org-7", "--private"}, R"("VOROrganizationKey": "org-7", "VORPrivate": true)"},
        {{"--organization_key", "org-7"}, R"("VOROrganizationKey": "org-7", "VORPrivate": false)"},
        {{"--private", "--organization_username", "crew"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        // The service's list grows over the whole test, so each case compares with the count just
        // before its own run.
        const std::size_t lookups_before = server_.requests("organization").size();
        // Without --rerun the second and third cases would skip all images, since the first has
        // recorded them.
        Args args = {"--user_name", "alice", "--rerun"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramResult result = extract(args);
        ASSERT_EQ(result.exit_status, 0) << result.out << result.err;

        const bool lookup = c.organization_members[0] != '\0';
        EXPECT_EQ(server_.requests("organization").size(), lookups_before + (lookup ? 1 : 0));
        // The three lines appear once although three images get the organization, so the lookup
        // belongs to the run and not to an image.
        EXPECT_EQ(count_of(result.out,
                           "Organization ID: org-7\nOrganization name: Road Crew\n"
                           "Organization description: Mapping the county roads\n"),
                  lookup ? 1u : 0u)
            << result.out;
        const Json record = Json::parse(the_one_record());
        // The closing brace is added below. The second case gives {"VORSettingsUsername": "alice",
        // "VORSettingsUserKey": "1001", "VOROrganizationKey": "org-7", "VORPrivate": false};
        // parsing and dumping both sides takes spacing out of the comparison.
        std::string expected = R"({"VORSettingsUsername": "alice", "VORSettingsUserKey": "1001")";
        if (lookup) expected += std::string(", ") + c.organization_members;
        EXPECT_EQ(record.dump(), Json::parse(expected + "}").dump());
        EXPECT_FALSE(contains(result.out + result.err, token));
    }
    EXPECT_EQ(server_.requests("login").size(), 1u);  // the authenticate run only
}

// A user unknown to the store is signed in once, through the prompts, and stored; this happens even when
// no image needs the step.
TEST_F(UserPropertiesTest, UnknownUserSignsInOnceEvenWithNothingToDo) {
    // Bob's run records all three images first, so alice's run finds none left to do.
    store_key_user("bob", "1234");
    ASSERT_EQ(extract({"--user_name", "bob"}).exit_status, 0);
    const std::string bob_record = the_one_record();

    // The two input lines answer the prompts for email and password, in that order.
    const ProgramResult result = extract({"--user_name", "alice"}, "alice@example.com\nwonder land\n");
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(
        result.out.starts_with("Running user_process for 0 images, skipping 3 images.\n"
                               "No images to run user process\n"
                               "If the images have already been processed and not yet uploaded, they "
                               "can be processed again, by passing the argument --rerun\n"
                               "Sign in for user alice\n"))
        << result.out;
    EXPECT_TRUE(result.out.ends_with("Sub process ended\n")) << result.out;
    EXPECT_EQ(server_.requests("login").size(), 1u);
    EXPECT_EQ(load_user(load_config(store_), "alice")["VORSettingsUserKey"], "1001");
    // Signing in did not touch the records: they are still bob's, as --rerun was not given.
    EXPECT_EQ(the_one_record(), bob_record);

    // Known now: a rerun asks nothing and signs in no more.
    const ProgramResult rerun = extract({"--user_name", "alice", "--rerun"});
    ASSERT_EQ(rerun.exit_status, 0) << rerun.out << rerun.err;
    EXPECT_EQ(server_.requests("login").size(), 1u);
    EXPECT_EQ(Json::parse(the_one_record())["VORSettingsUsername"], "alice");
}

TEST_F(UserPropertiesTest, RerunRewritesEveryImageNotYetUploaded) {
    store_key_user("bob", "1");
    store_key_user("carol", "2");
    ASSERT_EQ(extract({"--user_name", "bob"}).exit_status, 0);
    // An empty upload_success beside the record is enough to mark c.jpg as uploaded.
    test::write_text_file(fs::path(user_file(images_[2])).replace_filename("upload_success").string(), "");

    const ProgramResult result = extract({"--user_name", "carol", "--rerun"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(result.out.starts_with("Running user_process for 2 images, skipping 1 images.\n")) << result.out;
    // The first two images now hold carol's key, while the uploaded one keeps bob's.
    EXPECT_EQ(Json::parse(read_text_file(user_file(images_[0])))["VORSettingsUserKey"], "2");
    EXPECT_EQ(Json::parse(read_text_file(user_file(images_[1])))["VORSettingsUserKey"], "2");
    EXPECT_EQ(Json::parse(read_text_file(user_file(images_[2])))["VORSettingsUserKey"], "1");
}

// Every refusal ends the run before any image is recorded, with its message as the error.
TEST_F(UserPropertiesTest, RefusalsEndTheRunBeforeAnyRecord) {
    store_key_user("bob", "1234");
    // This user has a token that the service does not accept, stored without any login.
    ASSERT_EQ(tool({"--advanced", "authenticate", "--user_name", "stale", "--user_key", "5", "--jwt", "expired"})
                  .exit_status,
              0);
    sign_in_alice();
    const struct {
        Args args;
        std::string message;
    } cases[] = {
        {{"--user_name", ""}, "Error, must provide a valid user name, exiting...\n"},
        {{"--user_name", "bob", "--private"},
         "Error, if the import belongs to a private repository, you need to provide a valid organization "
         "user "
         "name or key to which the private repository belongs to, exiting...\n"},
        // A stored token is used as it is, even when the service no longer takes it.
        {{"--user_name", "stale", "--organization_key", "org-7"}, "Invalid organization {\"error\":"},
        {{"--user_name", "alice", "--organization_key", "org-8"}, "Invalid organization {\"error\":"},
        {{"--user_name", "alice", "--organization_key", "../org-7"}, "Invalid organization {\"error\":"},
    };
    // Taken after alice's sign-in, so the check at the end shows that no refusal, the one for the
    // stale token included, led to a new login.
    const std::size_t logins = server_.requests("login").size();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ProgramResult result = extract(c.args);
        EXPECT_EQ(result.exit_status, 1);
        // Only the start is compared, because the service's own error text follows it in the
        // organization cases.
        EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;
        EXPECT_FALSE(contains(result.out, "Organization ID")) << result.out;
        EXPECT_TRUE(nothing_recorded());
    }
    EXPECT_EQ(server_.requests("login").size(), logins);

    // Goes through tool, as extract would put in the folder that exists.
    const ProgramResult missing =
        tool({"--advanced", "extract_user_data", "--import_path", dir_ / "none", "--user_name", "bob"});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, "Error, import directory " + dir_ / "none" + " does not exist, exiting...\n");
}

}  // namespace
}  // namespace vorlane
