/*
 * Runs edit_config against a temporary store and a local development server and checks what ends
 * up in the store. Values given directly are stored without a request, while credentials lead to a
 * sign-in whose answer supplies the user key and token. Cases that may ask something run inside a
 * TerminalSession, which plays the user by waiting for a prompt and sending a line. The
 * comparisons of the store afterwards show that other users and extra items survive and that
 * refused or aborted runs change nothing.
 */
#include "service/edit_config.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "service/config.hpp"
#include "support/devserver.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal_session.hpp"

namespace vorlane {
namespace {

using test::Devserver;
using test::read_text_file;
using test::ScopedEnv;
using test::TempDir;
using test::TerminalSession;
using test::write_text_file;

// The two names differ only in case, so a lookup that ignored case would touch the wrong section.
// The apostrophe in the note matters for how the items are printed before re-authentication.
const std::string TWO_USERS =
    "[alice]\nVORSettingsUsername = alice\nVORSettingsUserKey = 1001\nuser_upload_token = old-token\n"
    "note = it's mine\n\n"
    "[Alice]\nVORSettingsUsername = Alice\nVORSettingsUserKey = 9\nuser_upload_token = other\n\n";

class EditConfigTest : public testing::Test {
protected:
    // The lambda runs at once and adds the global store path to the server's variables, so a run
    // without a config file stays inside the temporary folder.
    EditConfigTest()
        : server_({"--user", "alice@example.com:wonderland:1002"}), env_([this] {
              auto env = server_.environment();
              env["GLOBAL_CONFIG_FILEPATH"] = global_store_;
              return env;
          }()) {}

    EditConfigArgs args_for(const std::string& user_name) const {
        EditConfigArgs args;
        args.config_file = store_;
        args.user_name = user_name;
        return args;
    }

    // The order of these members matters: the store paths are built from dir_, and env_ reads both
    // global_store_ and server_ while it is constructed.
    TempDir dir_;
    std::string store_ = dir_ / "store";
    std::string global_store_ = dir_ / "home/.config/vorlane/configs/global";
    Devserver server_;
    ScopedEnv env_;
};

TEST_F(EditConfigTest, AKeyOrATokenIsStoredWithoutContactingTheService) {
    // With a key but no token, fixed placeholder texts are stored as user name and token. The
    // section is still called bob, so the user can be found by the given name.
    EditConfigArgs placeholder = args_for("bob");
    placeholder.user_key = "1234";
    edit_config(placeholder);

    EditConfigArgs token = args_for("carol");
    token.user_key = "5678";
    token.jwt = std::string(1500, 't');
    edit_config(token);

    EXPECT_EQ(read_text_file(store_),
              "[bob]\nVORSettingsUsername = Lxujl_KBAWlbxqvklVrcdiyky\nVORSettingsUserKey = 1234\n"
              "user_upload_token = Empty_sender_value\n\n"
              "[carol]\nVORSettingsUsername = carol\nVORSettingsUserKey = 5678\nuser_upload_token = " +
                  std::string(1500, 't') + "\n\n");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(EditConfigTest, WithoutAConfigFileTheGlobalStoreIsCreatedForItsOwnerOnly) {
    EditConfigArgs args = args_for("bob");
    // Without a config file the path comes from GLOBAL_CONFIG_FILEPATH. None of its folders exist
    // yet, so they have to be created too.
    args.config_file.reset();
    args.user_key = "1234";
    edit_config(args);
    struct stat info {};
    ASSERT_EQ(::stat(global_store_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(load_user(load_config(global_store_), "bob")["VORSettingsUserKey"], "1234");
    EXPECT_FALSE(test::file_exists(store_));
}

TEST_F(EditConfigTest, ATokenWithoutNameOrKeyIsRefused) {
    EditConfigArgs without_key = args_for("bob");
    without_key.jwt = "token";
    EXPECT_THROW(edit_config(without_key), std::runtime_error);

    EditConfigArgs without_name;
    without_name.config_file = store_;
    without_name.user_key = "1";
    without_name.jwt = "token";
    EXPECT_THROW(edit_config(without_name), std::runtime_error);
    // Both refusals come before any section is written.
    EXPECT_EQ(read_text_file(store_), "");
}

TEST_F(EditConfigTest, ForcedSignInReplacesTheThreeItemsOfOneUserOnly) {
    write_text_file(store_, TWO_USERS);
    EditConfigArgs args = args_for("alice");
    args.user_email = "alice@example.com";
    args.user_password = "wonderland";
    args.force_overwrite = true;
    // Nothing is sent to this session, so it can finish only if no question waits for an answer.
    TerminalSession terminal([&] { edit_config(args); });
    ASSERT_EQ(terminal.wait(), 0) << terminal.output();
    EXPECT_EQ(terminal.output().find("Are you sure"), std::string::npos);

    const Config config = load_config(store_);
    const Json alice = load_user(config, "alice");
    // The key comes from the sign-in answer, 1002, and replaces the stored 1001.
    EXPECT_EQ(alice["VORSettingsUserKey"], "1002");
    EXPECT_NE(alice["user_upload_token"], "old-token");
    EXPECT_EQ(alice["note"], "it's mine");
    EXPECT_EQ(
        load_user(config, "Alice"),
        (Json{{"VORSettingsUsername", "Alice"}, {"VORSettingsUserKey", "9"}, {"user_upload_token", "other"}}));
}

TEST_F(EditConfigTest, ReauthenticationGoesOnOnlyForAnExactYes) {
    // The answer is compared as typed, without trimming or ignoring case: "y " and "YES" both
    // count as no, and so does an empty line.
    const struct {
        const char* answer;
        bool goes_on;
    } cases[] = {{"y", true},    {"Y", true},   {"yes", true}, {"Yes", true},
                 {"YES", false}, {"y ", false}, {"n", false},  {"", false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string("answer '") + row.answer + "'");
        // The store is written anew for each row, because a row that goes on changes it.
        write_text_file(store_, TWO_USERS);
        EditConfigArgs args = args_for("alice");
        args.user_email = "alice@example.com";
        args.user_password = "wonderland";
        TerminalSession terminal([&] { edit_config(args); });
        // The token is left out of the printed items. The note appears in double quotes because it
        // contains an apostrophe, while the other values use single ones.
        terminal.expect(
            "Warning, username exists with the following items : "
            "{'VORSettingsUsername': 'alice', 'VORSettingsUserKey': '1001', 'note': \"it's mine\"}\n");
        terminal.expect(
            "Are you sure you would like to re-authenticate (current parameters will be overwritten) "
            "[y,Y,yes,Yes]? ");
        terminal.send_line(row.answer);
        // Declining also ends with status 0, so only the message and the store tell the two
        // outcomes apart.
        ASSERT_EQ(terminal.wait(), 0) << terminal.output();
        EXPECT_EQ(terminal.output().find("old-token"), std::string::npos);

        const bool aborted =
            terminal.output().find(
                "Aborting re-authentication. If you would like to re-authenticate username alice, "
                "rerun this command and confirm re-authentication.\n") != std::string::npos;
        EXPECT_EQ(aborted, !row.goes_on) << terminal.output();
        if (row.goes_on) {
            EXPECT_EQ(load_user(load_config(store_), "alice")["VORSettingsUserKey"], "1002");
        } else {
            EXPECT_EQ(read_text_file(store_), TWO_USERS);
        }
    }
}

TEST_F(EditConfigTest, FailedSignInWithGivenCredentialsLeavesTheStoreAlone) {
    write_text_file(store_, TWO_USERS);
    // The name bob is not in the store, so no confirmation is asked and edit_config can run
    // without a terminal.
    EditConfigArgs args = args_for("bob");
    args.user_email = "alice@example.com";
    args.user_password = "wrong";
    try {
        edit_config(args);
        ADD_FAILURE() << "no error";
    } catch (const HTTPError& error) {
        // The message has to start with the method and address, then the status, then the JSON
        // body.
        EXPECT_EQ(
            std::string(error.what()).find("POST " + server_.graph_endpoint() + "/login\n> HTTP Status: 401\n{"),
            0u)
            << error.what();
    }

    // An answer with status 200 but an empty token still counts as a failed sign-in, reported
    // under the chosen user name and not the email.
    server_.add_rule(
        {{"route", "login"}, {"status", 200}, {"body", R"({"user_id": "1002", "access_token": ""})"}});
    args.user_password = "wonderland";
    try {
        edit_config(args);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Authentication failed for username bob, please try again.");
    }
    EXPECT_EQ(read_text_file(store_), TWO_USERS);
}

TEST_F(EditConfigTest, WithNothingGivenItAsksForNameEmailAndHiddenPassword) {
    EditConfigArgs args;
    args.config_file = store_;
    TerminalSession terminal([&] { edit_config(args); });
    // The name is asked first, since the sign-in line that follows repeats it; the email and
    // password come after that.
    terminal.expect("Enter the Vorlane username you would like to (re)authenticate: ");
    terminal.send_line("alice");
    terminal.expect("Sign in for user alice\n");
    terminal.expect("Enter your Vorlane user email: ");
    terminal.send_line("alice@example.com");
    terminal.expect("Enter Vorlane user password: ");
    terminal.send_line("wonderland");
    ASSERT_EQ(terminal.wait(), 0) << terminal.output();
    // The output would include the echo of typed text, so the password's absence shows that echo
    // was off while it was entered.
    EXPECT_EQ(terminal.output().find("wonderland"), std::string::npos);

    const Json alice = load_user(load_config(store_), "alice");
    EXPECT_EQ(alice["VORSettingsUsername"], "alice");
    EXPECT_EQ(alice["VORSettingsUserKey"], "1002");
    EXPECT_GT(alice["user_upload_token"].get<std::string>().size(), 1000u);
}

TEST_F(EditConfigTest, AnEmptyUserNameIsRefusedBeforeSigningIn) {
    EditConfigArgs args;
    args.config_file = store_;
    TerminalSession terminal([&] { edit_config(args); });
    terminal.expect("Enter the Vorlane username you would like to (re)authenticate: ");
    // Sending an empty line ends the run before the email prompt, so no sign-in is attempted.
    terminal.send_line("");
    // Here the error becomes exit status 1 and a line starting with "ERROR: ", whereas the tests
    // that call edit_config directly catch an exception.
    EXPECT_EQ(terminal.wait(), 1);
    EXPECT_NE(terminal.output().find("ERROR: Error, must provide a valid user name"), std::string::npos)
        << terminal.output();
    EXPECT_EQ(read_text_file(store_), "");
}

}  // namespace
}  // namespace vorlane
