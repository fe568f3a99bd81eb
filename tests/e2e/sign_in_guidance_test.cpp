// Runs against the local stand-in service: the command that signs in again after a refused token or a
// sign-in without a terminal, and `authenticate` taking the password off the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "service/config.hpp"
#include "support/devserver.hpp"
#include "support/processed_images.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

using Args = std::vector<std::string>;
using Env = std::map<std::string, std::optional<std::string>>;
using test::contains;
using test::ProgramResult;

// The words of the command line that follows `lead` in `text`, without the program's name.
Args advised_command(const std::string& text, const std::string& lead) {
    // Both ways of finding nothing, no lead or another program name, give an empty list. When no
    // line break follows the command, find returns npos and the length becomes huge, which substr
    // cuts down to the end of the text.
    const std::size_t at = text.find(lead);
    if (at == std::string::npos) return {};
    // Splitting is by white space only, so an advised argument with a space in it would come back
    // as two words. "run: vorlane_tools --advanced authenticate" with the lead "run: " gives
    // {"--advanced", "authenticate"}, which run() takes as it is.
    std::istringstream words(text.substr(at + lead.size(), text.find('\n', at) - at - lead.size()));
    Args args;
    for (std::string word; words >> word;) args.push_back(word);
    if (args.empty() || args.front() != "vorlane_tools") return {};
    return Args(args.begin() + 1, args.end());
}

// GoogleTest builds a new fixture object for each test, so each one starts with an empty folder,
// no stored user and a service that has seen no request. The counts of logins and finished uploads
// below rest on that.
class SignInGuidanceTest : public testing::Test {
protected:
    // The password holds a space on purpose: it only matches if the program takes the whole line
    // or variable and not just its first word.
    SignInGuidanceTest()
        : server_({"--user", "alice@example.com:wonder land:1001", "--organization", "555:Road:M"}) {}

    // The layers go on in order: the service's variables, the test's own store, VORLANE_PASSWORD
    // without a value, then the caller's entries. A case that passes VORLANE_PASSWORD therefore
    // overrides the empty entry; placed after the loop, that entry would wipe it out.
    ProgramResult run(const Args& args, const std::string& input = "", const Env& env = {}) const {
        test::RunOptions options;
        options.env = server_.environment();
        options.env["GLOBAL_CONFIG_FILEPATH"] = store_;
        options.env["VORLANE_PASSWORD"] = std::nullopt;
        for (const auto& [name, value] : env) options.env[name] = value;
        options.input = input;
        return test::run_tool(args, options);
    }
    // The list is taken by value because the two leading words are put in front of the caller's
    // options.
    ProgramResult authenticate(Args args, const std::string& input = "", const Env& env = {}) const {
        args.insert(args.begin(), {"--advanced", "authenticate"});
        return run(args, input, env);
    }
    // A store in which alice holds a token the service never issued.
    void store_stale_token() const {
        // A key and a token given as options need no answers, and no password appears here. The
        // ASSERT leaves only this helper: a failure is recorded, but the calling test goes on.
        ASSERT_EQ(authenticate({"--user_name", "alice", "--user_key", "1001", "--jwt", "stale"}).exit_status, 0);
    }
    // The store is read from disk on each call, so the result is what the latest run of the
    // program wrote there.
    std::string stored_token(const std::string& user) const {
        return load_user(load_config(store_), user)["user_upload_token"].get<std::string>();
    }

    // The order of these members matters: store_ and images_ are built from dir_, and members are
    // initialized in the order they are declared.
    test::TempDir dir_;
    std::string store_ = dir_ / "config/store";
    std::string images_ = dir_ / "images";
    test::Devserver server_;
};

// The test walks one user through the whole repair: a stale token is refused, the printed command
// is run exactly as advised, and the same upload then succeeds.
TEST_F(SignInGuidanceTest, ARefusedTokenEndsWithTheCommandThatSignsInAgain) {
    // This is compared with ends_with, line break included, so the advice has to be the very last
    // thing on the error stream.
    const std::string advice =
        "The service refused the sign-in stored for user alice (HTTP 401); to sign in "
        "again, run: vorlane_tools --advanced authenticate --user_name alice --force_overwrite\n";
    // The upload command below gets no user name, yet its advice must name alice, so the name has
    // to come from what is stored and not from the command line.
    test::write_processed_image({.path = images_ + "/IMG_1.jpg"});
    store_stale_token();

    const ProgramResult refused = run({"upload", "--import_path", images_});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_TRUE(contains(refused.err, "> HTTP Status: 401\n{\"error\":")) << refused.err;  // the answer stays
    // The closing brace in front of the advice ties the two parts together: the service's JSON
    // answer ends, a line break follows, and the advice comes directly after it.
    EXPECT_TRUE(refused.err.ends_with("}\n" + advice)) << refused.err;

    // An organization looked up with the stale token is refused the same way.
    const ProgramResult organization = run({"--advanced", "extract_user_data", "--import_path", images_,
                                            "--user_name", "alice", "--organization_key", "555"});
    EXPECT_EQ(organization.exit_status, 1);
    // The command's own message stays in front; the advice is added after it and does not replace
    // it.
    EXPECT_TRUE(organization.err.starts_with("Invalid organization {")) << organization.err;
    EXPECT_TRUE(organization.err.ends_with("}\n" + advice)) << organization.err;

    // The advised command signs in (its questions answered from a pipe here), and the upload goes through.
    const Args again = advised_command(refused.err, "to sign in again, run: ");
    // Two lines are enough, e-mail and then password: the advice contains --force_overwrite, so no
    // question about replacing the stored user comes in between. Had the advice not been found,
    // the list would be empty and the ASSERT below would stop the test.
    const ProgramResult signed_in = run(again, "alice@example.com\nwonder land\n");
    ASSERT_EQ(signed_in.exit_status, 0) << signed_in.out << signed_in.err;
    EXPECT_NE(stored_token("alice"), "stale");
    // The same images are sent by the same command, so the only thing that changed since the
    // refusal is the token in the store.
    const ProgramResult uploaded = run({"upload", "--import_path", images_});
    EXPECT_EQ(uploaded.exit_status, 0) << uploaded.out << uploaded.err;
    // One finished upload in total shows that the refused run completed nothing on the service.
    EXPECT_EQ(server_.finished().size(), 1u);

    // Forbidden (403) names the command too; a server failure (500, tried again) does not.
    server_.add_rule({{"route", "offset"}, {"status", 403}});
    // IMG_1 is uploaded by now, so a new image in a sequence of its own is needed; without it the
    // run would have nothing to send and would make no request to refuse.
    test::write_processed_image({.path = images_ + "/b/IMG_2.jpg", .sequence = "seq-2"});
    const ProgramResult forbidden = run({"upload", "--import_path", images_});
    EXPECT_EQ(forbidden.exit_status, 1);
    EXPECT_TRUE(contains(forbidden.err, "> HTTP Status: 403\n")) << forbidden.err;
    // Only the tail is compared here, from the status onwards, since the full sentence was checked
    // for 401 above.
    EXPECT_TRUE(
        forbidden.err.ends_with("(HTTP 403); to sign in again, run: vorlane_tools --advanced authenticate "
                                "--user_name alice --force_overwrite\n"))
        << forbidden.err;
    // With a count of 10 the rule does not run out after a single request. One attempt keeps the
    // run short, and both output streams are searched, because a server failure says nothing about
    // the sign-in.
    server_.add_rule({{"route", "offset"}, {"status", 500}, {"count", 10}});
    const ProgramResult failing = run({"--advanced", "upload", "--import_path", images_, "--max_attempts", "1"});
    EXPECT_TRUE(contains(failing.err, "> HTTP Status: 500\n")) << failing.err;
    EXPECT_FALSE(contains(failing.out + failing.err, "sign in")) << failing.err;
}

// Two ways of lacking answers lead to two pieces of advice: a command that needed a user names the
// plain sign-in, while the sign-in command itself names the form that takes the password from a
// pipe.
TEST_F(SignInGuidanceTest, ASignInWithoutATerminalNamesTheCommandThatSignsIn) {
    // A run that must sign a new user in, with nothing on standard input.
    std::filesystem::create_directories(images_);
    // run() passes an empty input by default, so the first question meets the end of the standard
    // input. The image folder exists but is empty, so the user is asked for even with no image to
    // handle.
    const ProgramResult run_without_answers =
        run({"--advanced", "extract_user_data", "--import_path", images_, "--user_name", "erin"});
    // Unlike the advice after a refused token, this command has no --force_overwrite.
    EXPECT_EQ(run_without_answers.exit_status, 1);
    EXPECT_TRUE(run_without_answers.err.ends_with(
        "No answer: the standard input has ended\nUser erin is not signed in on this computer; to sign in, run: "
        "vorlane_tools --advanced authenticate --user_name erin\n"))
        << run_without_answers.err;

    // `authenticate` itself without answers names the form that needs none; that form works as shown.
    const ProgramResult bare = authenticate({"--user_name", "alice", "--user_email", "alice@example.com"});
    // The name and the e-mail are given here, so the password is the one answer missing, and the
    // advice can repeat both values.
    EXPECT_EQ(bare.exit_status, 1);
    const std::string lead = "Without a terminal, give the password on standard input or in VORLANE_PASSWORD: ";
    // The lead is kept in a variable because the next step cuts the advised command out of the
    // text with it; the check and the cut must use the same words.
    EXPECT_TRUE(bare.err.ends_with("No answer: the standard input has ended\n" + lead +
                                   "vorlane_tools --advanced authenticate --user_name alice --user_email "
                                   "alice@example.com --user_password_stdin --force_overwrite\n"))
        << bare.err;
    // The command is run word for word as printed, with only the password line on standard input.
    // A wrong or missing option in the advice would show up as a failing exit status.
    const ProgramResult advised = run(advised_command(bare.err, lead), "wonder land\n");
    EXPECT_EQ(advised.exit_status, 0) << advised.out << advised.err;
    // The key 1001 was given only to the service, so finding it in the store proves that a real
    // sign-in took place.
    EXPECT_EQ(load_user(load_config(store_), "alice")["VORSettingsUserKey"], "1001");

    // Unknown name and e-mail are shown as placeholders.
    EXPECT_TRUE(contains(authenticate({}).err, "--user_name NAME --user_email EMAIL --user_password_stdin"));
}

TEST_F(SignInGuidanceTest, AuthenticateTakesThePasswordFromStandardInputOrTheEnvironment) {
    // The four sign-ins below all store the same user. Without --force_overwrite each one after
    // the first would stop to ask, as the confirmed case further down does.
    const Args alice = {"--user_name", "alice", "--user_email", "alice@example.com", "--force_overwrite"};
    // Copies the common arguments and adds the extras at the end, so the rows of the tables do not
    // affect each other.
    const auto with = [&](Args extra) {
        Args args = alice;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // The rows fix the order of the sources: the option wins over the pipe, and the pipe over the
    // environment. Each losing source holds the wrong password "x", so picking it would make the
    // sign-in fail. The first row ends in \r\n, so the carriage return must not become part of the
    // password.
    const struct {
        const char* name;
        Args args;
        std::string input;
        Env env;
    } signing_in[] = {
        {"piped", with({"--user_password_stdin"}), "wonder land\r\n", {}},
        {"environment", alice, "", {{"VORLANE_PASSWORD", "wonder land"}}},
        {"piped before the environment",
         with({"--user_password_stdin"}),
         "wonder land\n",
         {{"VORLANE_PASSWORD", "x"}}},
        {"option before both",
         with({"--user_password", "wonder land", "--user_password_stdin"}),
         "x\n",
         {{"VORLANE_PASSWORD", "x"}}},
    };
    // It starts out empty, so the first row also checks that the stored token is not an empty
    // string.
    std::string previous;
    for (const auto& c : signing_in) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = authenticate(c.args, c.input, c.env);
        ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
        EXPECT_FALSE(contains(result.out, "Enter")) << result.out;  // nothing was asked
        EXPECT_NE(stored_token("alice"), previous);                 // a new sign-in each time
        previous = stored_token("alice");
    }
    // One login for each of the four rows: no sign-in was skipped because a token was already
    // stored, and none was sent twice.
    EXPECT_EQ(server_.requests("login").size(), 4u);

    // A piped password the user already stored asks first, then reads the answer after the password.
    const ProgramResult confirmed =
        authenticate({"--user_name", "alice", "--user_email", "alice@example.com", "--user_password_stdin"},
                     "wonder land\ny\n");
    // Here --force_overwrite is missing, so the second input line, "y", answers the question. If
    // the whole input were taken as the password, nothing would be left to answer with.
    EXPECT_EQ(confirmed.exit_status, 0) << confirmed.err;
    // previous still holds the token of the table's last row, so a different one proves that the
    // "y" let the program replace the entry.
    EXPECT_NE(stored_token("alice"), previous);

    // The messages are compared whole below, so these runs may print nothing else on the error
    // stream, not even a question.
    const struct {
        const char* name;
        Args args;
        std::string input;
        std::string error;
    } refused[] = {
        {"nothing piped", with({"--user_password_stdin"}), "",
         "Error, --user_password_stdin was given, but the standard input holds no password, exiting...\n"},
        {"an empty line piped", with({"--user_password_stdin"}), "\n",
         "Error, --user_password_stdin was given, but the standard input holds no password, exiting...\n"},
        {"no e-mail",
         {"--user_name", "alice", "--user_password_stdin"},
         "wonder land\n",
         "Error, --user_password_stdin needs --user_email, exiting...\n"},
    };
    // The whole text of the store is kept, so the comparison after the loop notices a change to
    // any entry, not just to the token.
    const std::string before = test::read_text_file(store_);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = authenticate(c.args, c.input);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err, c.error);
    }
    EXPECT_EQ(test::read_text_file(store_), before);
    // Four logins from the table and one from the confirmed case. The refused rows add none, so
    // each of them stopped before asking the service.
    EXPECT_EQ(server_.requests("login").size(), 5u);
}

}  // namespace
}  // namespace vorlane
