/*
 * Checks how authenticate_user finds a user: first in the config store, and otherwise by prompting
 * for credentials, logging in at the service and saving the result. Interactive cases run in a
 * child process behind a TerminalSession, so their results come back as printed text, an exit
 * status, the store file and the devserver's request log. The fixture gives each test its own
 * store and server and points the program at both through environment variables.
 */
#include "service/login.hpp"

#include <iostream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "service/api_v4.hpp"
#include "service/config.hpp"
#include "support/devserver.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal_session.hpp"

namespace vorlane {
namespace {

using test::Devserver;
using test::ScopedEnv;
using test::TempDir;
using test::TerminalSession;

// The user items a child prints for the test to read back.
void print_items(const Json& items) { std::cout << "ITEMS " << json_compact_text(items) << std::endl; }

// Returns a null Json when the child printed no items. The 6 is the length of the "ITEMS " marker;
// the compact JSON after it ends at the newline. If that newline is missing, the count is large
// enough to take the rest of the output.
Json printed_items(const std::string& output) {
    const size_t at = output.find("ITEMS ");
    if (at == std::string::npos) return Json();
    return Json::parse(output.substr(at + 6, output.find('\n', at) - at - 6));
}

class LoginTest : public testing::Test {
protected:
    // The devserver knows one account, given as e-mail address, password and user key; 4001 is the
    // key the tests later expect in VORSettingsUserKey.
    LoginTest()
        : server_({"--user", "bob@example.com:hunter2:4001"}), env_([this] {
              auto env = server_.environment();
              env["GLOBAL_CONFIG_FILEPATH"] = store_;
              return env;
          }()) {}

    // Types an e-mail address and a password at the sign-in prompts.
    static void sign_in(TerminalSession& terminal, const std::string& email, const std::string& password) {
        // Each line is typed only after its prompt has appeared, which keeps the address and the
        // password from reaching the wrong question.
        terminal.expect("Enter your Vorlane user email: ");
        terminal.send_line(email);
        terminal.expect("Enter Vorlane user password: ");
        terminal.send_line(password);
    }

    // The declaration order matters: store_ is built from dir_, and env_ reads both server_ and
    // store_ while it is constructed. Destruction runs backwards, so the environment is restored
    // before the server and the directory go away.
    TempDir dir_;
    std::string store_ = dir_ / "configs/store";
    Devserver server_;
    ScopedEnv env_;
};

TEST_F(LoginTest, WrapHttpExceptionShowsRequestStatusAndBodyButNoQuery) {
    try {
        get_upload_token("bob@example.com", "wrong");
        ADD_FAILURE() << "no error";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.kind(), HttpRequestError::Kind::status_answer);
        const std::string message = wrap_http_exception(error).what();
        // The whole text is the method and URL, the status line and then the raw body, with no
        // query after /login.
        EXPECT_EQ(message,
                  "POST " + server_.graph_endpoint() + "/login\n> HTTP Status: 401\n" + error.response().body);
        EXPECT_NE(message.find("\"error_subcode\":1348028"), std::string::npos);
        EXPECT_EQ(message.find(api_settings().web_client_id), std::string::npos);
    }
}

TEST_F(LoginTest, AKnownUserComesFromTheStoreWithoutAnyRequest) {
    // Section names are case-sensitive, so [Bob] must not be taken for bob. Values stay text,
    // which keeps the leading zeros of 0042, and a key added by hand such as camera is returned
    // with the others.
    test::write_text_file(store_,
                          "[Bob]\nVORSettingsUsername = Bob\n\n"
                          "[bob]\nVORSettingsUsername = bob\nVORSettingsUserKey = 0042\n"
                          "user_upload_token = stored\ncamera = by hand\n");
    EXPECT_EQ(authenticate_user("bob"), (Json{{"VORSettingsUsername", "bob"},
                                              {"VORSettingsUserKey", "0042"},
                                              {"user_upload_token", "stored"},
                                              {"camera", "by hand"}}));
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(LoginTest, AnUnknownUserSignsInAndIsStoredInANewOwnerOnlyStore) {
    TerminalSession terminal([] { print_items(authenticate_user("bob")); });
    terminal.expect("Sign in for user bob\n");
    sign_in(terminal, "bob@example.com", "hunter2");
    ASSERT_EQ(terminal.wait(), 0) << terminal.output();

    const Json items = printed_items(terminal.output());
    EXPECT_EQ(items["VORSettingsUsername"], "bob");
    EXPECT_EQ(items["VORSettingsUserKey"], "4001");
    const std::string token = items["user_upload_token"].get<std::string>();
    EXPECT_GT(token.size(), 1000u);
    // Reading the store again must give the same items, so a token of more than 1000 characters
    // has to survive being written and parsed.
    EXPECT_EQ(load_user(load_config(store_), "bob"), items);
    struct stat info {};
    ASSERT_EQ(::stat(store_.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits. The store holds a token, so only
    // its owner may read or write it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The e-mail address is echoed as typed; the password is not shown.
    EXPECT_NE(terminal.output().find("bob@example.com"), std::string::npos);
    EXPECT_EQ(terminal.output().find("hunter2"), std::string::npos) << terminal.output();
}

TEST_F(LoginTest, RefusedCredentialsAreAskedForAgainUntilAccepted) {
    // The first two logins are refused whatever is typed, and the third reaches the real account
    // check. Title and message are shown to the user joined as "Too many attempts: Wait a moment."
    server_.add_rule({{"route", "login"},
                      {"count", 2},
                      {"status", 400},
                      {"error_subcode", 3404005},
                      {"error_user_title", "Too many attempts"},
                      {"error_user_msg", "Wait a moment."}});
    TerminalSession terminal([] { print_items(authenticate_user("bob")); });
    sign_in(terminal, "first@example.com", "one");
    terminal.expect("Too many attempts: Wait a moment.\n");
    terminal.expect("Sign in for user bob\n");
    sign_in(terminal, "second@example.com", "two");
    terminal.expect("Too many attempts: Wait a moment.\n");
    sign_in(terminal, "bob@example.com", "hunter2");
    ASSERT_EQ(terminal.wait(), 0) << terminal.output();

    const Json logins = server_.requests("login");
    ASSERT_EQ(logins.size(), 3u);
    EXPECT_EQ(logins[0]["body"]["email"], "first@example.com");
    EXPECT_EQ(logins[2]["body"]["email"], "bob@example.com");
    EXPECT_EQ(load_user(load_config(store_), "bob")["VORSettingsUserKey"], "4001");
}

TEST_F(LoginTest, OtherRefusalsEndTheSignInWithTheHttpError) {
    // Asking again takes both the right subcode and a suitable status: 400 with subcode 1 ends the
    // sign-in, and so does 3404005 when it comes with status 500. A body that is not JSON has no
    // subcode and must not break the error report.
    const struct {
        const char* case_name;
        Json rule;
        const char* status_line;
    } cases[] = {
        {"another subcode", {{"route", "login"}, {"status", 400}, {"error_subcode", 1}}, "> HTTP Status: 400"},
        {"no subcode", {{"route", "login"}, {"status", 403}, {"body", "not json"}}, "> HTTP Status: 403"},
        {"server error", {{"route", "login"}, {"status", 500}, {"error_subcode", 3404005}}, "> HTTP Status: 500"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.case_name);
        // A rule without a count serves one request, so each row meets only its own refusal.
        server_.add_rule(row.rule);
        TerminalSession terminal([] { print_items(authenticate_user("bob")); });
        sign_in(terminal, "bob@example.com", "hunter2");
        EXPECT_EQ(terminal.wait(), 1);
        EXPECT_NE(terminal.output().find("ERROR: POST " + server_.graph_endpoint() + "/login\n" + row.status_line +
                                         "\n"),
                  std::string::npos)
            << terminal.output();
        // A failed sign-in must leave no store behind, or a later run could find a half-made user
        // in it.
        EXPECT_FALSE(test::file_exists(store_));
    }
}

TEST_F(LoginTest, TheEndOfInputStopsTheSignInInsteadOfAskingForever) {
    TerminalSession terminal([] { print_items(authenticate_user("bob")); });
    terminal.expect("Enter your Vorlane user email: ");
    // Without this check for the end of input, an empty answer could lead to the same prompt over
    // and over. Nothing is sent, as no credentials were given.
    terminal.send_end_of_input();
    EXPECT_EQ(terminal.wait(), 1);
    EXPECT_NE(terminal.output().find("ERROR: No answer"), std::string::npos) << terminal.output();
    EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace vorlane
