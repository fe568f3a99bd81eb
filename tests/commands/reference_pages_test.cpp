/*
 * Checks the generated manual page and bash completion script against the command registry, so
 * that a command or option missing from either shows up. The manual page is searched section by
 * section and also run through groff. The completion script is written to a temporary file and
 * sourced by a real bash, and its offers are compared as sets with the names taken from the
 * parser. These tests therefore need /bin/bash, /bin/sh and groff on the machine.
 */
#include "commands/reference_pages.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "commands/registry.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using Words = std::set<std::string>;

// The registry as a run with --advanced sees it.
class ReferencePagesTest : public ::testing::Test {
protected:
    // "-h --help" and every option of a command; with `advanced` false only those of the basic level.
    Words options_of(const std::string& command, bool advanced) const {
        Words words{"-h", "--help"};
        for (const OptionSpec& option : parser_.subcommand(command)->options())
            if (advanced || option.group != "advanced options") words.insert("--" + option.name);
        return words;
    }

    static Words names(const CommandList& commands) {
        Words words;
        for (const auto& command : commands) words.insert(command->name());
        return words;
    }

    // What the completion script offers for the command line `line`, the last word being completed.
    Words completions(const std::string& line) const {
        // Does by hand what bash does on Tab: splits the line into COMP_WORDS, points COMP_CWORD
        // at the last word, calls the completion function and prints COMPREPLY one to a line. read
        // drops a trailing space, so an empty word is added for it. "vorlane_tools process " thus
        // gives three words and index 2.
        const std::string script = "source " + completion_file_ +
                                   "\nread -ra COMP_WORDS <<< \"$1\"\n"
                                   "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
                                   "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                   "_vorlane_tools\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        // The word "bash" becomes $0, which makes the line $1; passed this way it needs no quoting
        // inside the script.
        const auto result = test::run_program({"/bin/bash", "-c", script, "bash", line});
        EXPECT_EQ(result.exit_status, 0) << result.err;
        Words words;
        std::istringstream lines(result.out);
        // With nothing to offer, printf still prints one empty line, which must not count as a
        // word.
        for (std::string word; std::getline(lines, word);)
            if (!word.empty()) words.insert(word);
        return words;
    }

    void SetUp() override { test::write_text_file(completion_file_, bash_completion()); }

    // Members are initialised in the order they are declared: the parser needs the command list,
    // and the file name needs the folder.
    CommandList all_ = registered_commands(true);
    ArgumentParser parser_ = build_parser(all_, true);
    test::TempDir dir_;
    std::string completion_file_ = dir_ / "vorlane_tools";
};

// A roff page writes these dashes as \-, so "--import_path" has to be searched for as
// "\-\-import_path".
std::string roff_escaped(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

TEST_F(ReferencePagesTest, ManualPageDescribesEveryCommandWithEachOfItsOptions) {
    const std::string page = manual_page();
    for (const auto& command : all_) {
        const std::size_t start = page.find("\n.SS " + roff_escaped(command->name()) + "\n");
        ASSERT_NE(start, std::string::npos) << command->name();
        // The section runs to the next line that starts with ".S", such as another heading. The
        // search starts one further on, or it would find this heading again. For the last section
        // nothing may be found, and substr then takes the rest of the page.
        const std::size_t end = page.find("\n.S", start + 1);
        const std::string section = page.substr(start, end - start);
        EXPECT_NE(section.find(command->help()), std::string::npos) << command->name();
        for (const OptionSpec& option : parser_.subcommand(command->name())->options()) {
            // The font codes on both sides mark the end of the name, so --user_name cannot pass
            // for a shorter option such as --user.
            EXPECT_NE(section.find("\\fB" + roff_escaped("--" + option.name) + "\\fR"), std::string::npos)
                << command->name() << " --" << option.name;
        }
    }
    for (const OptionSpec& option : parser_.options())
        EXPECT_NE(page.find("\\fB" + roff_escaped("--" + option.name) + "\\fR"), std::string::npos) << option.name;
}

TEST_F(ReferencePagesTest, ManualPageIsValidRoff) {
    test::TempDir dir;
    test::write_text_file(dir / "vorlane_tools.1", manual_page());
    const auto result =
        test::run_program({"/bin/sh", "-c", "groff -man -Tutf8 -ww -z " + dir / "vorlane_tools.1"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // groff can warn and still exit with 0, so its error output has to be empty as well.
    EXPECT_EQ(result.err, "");
}

TEST_F(ReferencePagesTest, CompletionOffersTheCommandsOfTheLevel) {
    // The trailing space asks for a new word, so every command of the level is offered.
    EXPECT_EQ(completions("vorlane_tools "), names(vorlane_tools_commands()));
    EXPECT_EQ(completions("vorlane_tools --advanced "), names(all_));
    EXPECT_EQ(completions("vorlane_tools --advanced proc"),
              (Words{"process", "process_and_upload", "process_csv"}));
    EXPECT_EQ(completions("vorlane_tools -"), (Words{"-h", "--help", "--advanced", "--version", "--full_help"}));
}

TEST_F(ReferencePagesTest, CompletionOffersEveryOptionOfEachCommand) {
    for (const auto& command : all_) {
        EXPECT_EQ(completions("vorlane_tools --advanced " + command->name() + " -"),
                  options_of(command->name(), true))
            << command->name();
        // --advanced counts wherever it stands.
        EXPECT_EQ(completions("vorlane_tools " + command->name() + " --advanced -"),
                  options_of(command->name(), true))
            << command->name();
    }
    // Without --advanced the options of the advanced group must stay out.
    for (const auto& command : vorlane_tools_commands())
        EXPECT_EQ(completions("vorlane_tools " + command->name() + " -"), options_of(command->name(), false))
            << command->name();
}

TEST_F(ReferencePagesTest, CompletionOffersValuesAndStepsOverThem) {
    EXPECT_EQ(completions("vorlane_tools --advanced interpolate --data "),
              (Words{"missing_gps", "identical_timestamps"}));
    // Only the sources that begin with the letter typed are left.
    EXPECT_EQ(completions("vorlane_tools process --advanced --geotag_source g"), (Words{"gpx", "gopro_videos"}));
    // A value that reads like a command is the value, not the command.
    EXPECT_EQ(completions("vorlane_tools process --user_name upload --import_p"), (Words{"--import_path"}));
    EXPECT_EQ(completions("vorlane_tools process --user_name upload -"), options_of("process", false));
    // Numbers have nothing to offer; paths are file names.
    EXPECT_EQ(completions("vorlane_tools process --advanced --cutoff_time "), Words{});
    test::TempDir photos;
    test::write_text_file(photos / "street/IMG_0001.jpg", "");
    // The folder is offered by its full path, with no slash after it.
    EXPECT_EQ(completions("vorlane_tools process --import_path " + photos / "str"), Words{photos / "street"});
}

}  // namespace
}  // namespace vorlane
