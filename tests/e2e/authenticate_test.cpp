// Runs of `vorlane_tools --advanced authenticate` against the local stand-in service.
#include <gtest/gtest.h>

#include "service/config.hpp"
#include "support/devserver.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal_session.hpp"
#include "support/test_paths.hpp"

namespace vorlane {
namespace {

using test::Devserver;
using test::ProgramResult;
using test::TempDir;

class AuthenticateTest : public testing::Test {
protected:
    // The value holds e-mail, password and user key, split by colons. Tests sign in with the first
    // two and expect the third, 1001, in the store. The space in the password shows that it
    // travels whole as an argument and as an input line.
    AuthenticateTest() : server_({"--user", "alice@example.com:wonder land:1001"}) {}

    // Starts from the service's own variables and sets the store path on top, so the program
    // writes the same file that stored() reads.
    std::map<std::string, std::optional<std::string>> environment() const {
        auto env = server_.environment();
        env["GLOBAL_CONFIG_FILEPATH"] = store_;
        return env;
    }

    // Takes the arguments by value because it puts the two leading ones in front of them. What a
    // prompt would read comes from input, which is empty unless a test passes answers.
    ProgramResult authenticate(std::vector<std::string> args, const std::string& input = "") const {
        args.insert(args.begin(), {"--advanced", "authenticate"});
        test::RunOptions options;
        options.env = environment();
        options.input = input;
        return test::run_tool(args, options);
    }

    // Loads the store from disk on every call, so it shows what the last finished run wrote.
    Json stored(const std::string& user_name) const { return load_user(load_config(store_), user_name); }

    // Must stay above store_: members are initialised in the order of declaration, and the store
    // path is built from this folder.
    TempDir dir_;
    std::string store_ = dir_ / "home/.config/vorlane/configs/store";
    Devserver server_;
};

TEST_F(AuthenticateTest, StoresAKeyOrATokenWithoutContactingAnyone) {
    ASSERT_EQ(authenticate({"--user_name", "bob", "--user_key", "1234"}).exit_status, 0);
    const ProgramResult token = authenticate({"--user_name", "carol", "--user_key", "5", "--jwt", "tok"});
    ASSERT_EQ(token.exit_status, 0) << token.err;
    EXPECT_EQ(token.out, "");

    EXPECT_EQ(stored("bob"), (Json{{"VORSettingsUsername", "Lxujl_KBAWlbxqvklVrcdiyky"},
                                   {"VORSettingsUserKey", "1234"},
                                   {"user_upload_token", "Empty_sender_value"}}));
    // Whole objects are compared, so an additional item fails the test as well as a wrong value.
    // The token is the one given with --jwt.
    EXPECT_EQ(stored("carol"),
              (Json{{"VORSettingsUsername", "carol"}, {"VORSettingsUserKey", "5"}, {"user_upload_token", "tok"}}));
    // Asked after both runs, so it covers the key alone and the key with a token.
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(AuthenticateTest, SignsInWithGivenCredentialsAndNeverShowsTheToken) {
    const ProgramResult result = authenticate(
        {"--user_name", "alice", "--user_email", "alice@example.com", "--user_password", "wonder land"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const Json alice = stored("alice");
    // No argument carried this key; it comes from the user the service was started with.
    EXPECT_EQ(alice["VORSettingsUserKey"], "1001");
    const std::string token = alice["user_upload_token"].get<std::string>();
    EXPECT_GT(token.size(), 1000u);

    // Re-authenticating shows the stored items, but not the token, and a "no" changes nothing.
    const std::string before = test::read_text_file(store_);
    const ProgramResult again = authenticate(
        {"--user_name", "alice", "--user_email", "alice@example.com", "--user_password", "wonder land"}, "no\n");
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_NE(
        again.out.find("Warning, username exists with the following items : {'VORSettingsUsername': 'alice', "
                       "'VORSettingsUserKey': '1001'}"),
        std::string::npos)
        << again.out;
    EXPECT_NE(again.out.find("Aborting re-authentication."), std::string::npos);
    // Both streams are joined before the search, so a token printed as part of an error message
    // would fail too.
    EXPECT_EQ((again.out + again.err).find(token), std::string::npos);
    EXPECT_EQ(test::read_text_file(store_), before);
}

TEST_F(AuthenticateTest, ARefusedSignInEndsWithTheHttpErrorAndKeepsTheStore) {
    // Stores another user first, so that there is content for the refused sign-in to leave alone.
    ASSERT_EQ(authenticate({"--user_name", "bob", "--user_key", "1"}).exit_status, 0);
    const std::string before = test::read_text_file(store_);
    const ProgramResult result =
        authenticate({"--user_name", "alice", "--user_email", "alice@example.com", "--user_password", "nope"});
    EXPECT_EQ(result.exit_status, 1);
    // A position of 0 means that standard error begins with this text. The rest of the JSON body
    // is left open.
    EXPECT_EQ(result.err.find("POST " + server_.graph_endpoint() + "/login\n> HTTP Status: 401\n{\"error\":"), 0u)
        << result.err;
    EXPECT_EQ(test::read_text_file(store_), before);
}

TEST_F(AuthenticateTest, InteractiveSignInFromAPipeAndFromATerminal) {
    // From a pipe: name, e-mail and password are read as lines.
    const ProgramResult piped = authenticate({}, "alice\nalice@example.com\nwonder land\n");
    ASSERT_EQ(piped.exit_status, 0) << piped.out << piped.err;
    EXPECT_EQ(stored("alice")["VORSettingsUserKey"], "1001");

    // At a terminal: a refused attempt is reported and asked again; the password never shows.
    server_.add_rule({{"route", "login"},
                      {"status", 400},
                      {"error_subcode", 1348092},
                      {"error_user_title", "Wrong password"},
                      {"error_user_msg", "Try again."}});
    // The name is given as an option here, so the dialogue starts at the e-mail instead of asking
    // for a name as the piped run does.
    test::TerminalSession terminal({test::tools_binary(), "--advanced", "authenticate", "--user_name", "dora"},
                                   environment());
    // The rule added above refuses the first round, so the heading and both prompts must appear
    // again for the second. Each line is sent only after its prompt was seen.
    for (const char* password : {"first secret", "wonder land"}) {
        terminal.expect("Sign in for user dora\n");
        terminal.expect("Enter your Vorlane user email: ");
        terminal.send_line("alice@example.com");
        terminal.expect("Enter Vorlane user password: ");
        terminal.send_line(password);
    }
    ASSERT_EQ(terminal.wait(), 0) << terminal.output();
    EXPECT_NE(terminal.output().find("Wrong password: Try again.\n"), std::string::npos) << terminal.output();
    // One word of the refused password is enough to find even a partial echo; the accepted
    // password is searched for next.
    EXPECT_EQ(terminal.output().find("secret"), std::string::npos) << terminal.output();
    EXPECT_EQ(terminal.output().find("wonder land"), std::string::npos) << terminal.output();
    EXPECT_EQ(stored("dora")["VORSettingsUsername"], "dora");
    // One request from the piped run and two from the terminal: the refused attempt and the
    // accepted one.
    EXPECT_EQ(server_.requests("login").size(), 3u);
}

}  // namespace
}  // namespace vorlane
