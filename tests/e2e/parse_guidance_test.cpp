// Runs of the built program with mistyped or advanced-only commands and options: the guidance that
// follows the parse error, and the corrected command lines it shows.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "support/run_program.hpp"
#include "support/text_search.hpp"
#include "support/tool_run_test.hpp"

namespace vorlane {
namespace {

using Args = std::vector<std::string>;
using test::contains;
using test::ProgramResult;

class ParseGuidanceTest : public test::ToolRunTest {};

// Each case is one run, and what it checks is the whole tail of standard error, so an extra or
// missing guidance line fails as surely as a wrong word. An empty guidance means that the error
// has to be the last thing printed.
TEST_F(ParseGuidanceTest, MisspeltOrAdvancedNamesGetGuidanceAfterTheError) {
    const std::string p = images_.path();
    const struct {
        Args args;
        std::string error;     // the parse error, as before
        std::string guidance;  // the lines after it, to the end of standard error
    } cases[] = {
        {{"proces", "--import_path", p, "--user_name", "u"},
         "error: argument tool: invalid choice 'proces' (choose from 'process', 'upload', 'process_and_upload')\n",
         "Did you mean 'process'?\n"},
        {{"--advanced", "extract_geotag_dat", "--import_path", p},
         "invalid choice 'extract_geotag_dat'",
         "Did you mean 'extract_geotag_data'?\n"},
        {{"extract_sequence_data", "--import_path", p},
         "invalid choice 'extract_sequence_data'",
         "'extract_sequence_data' is an advanced command; it needs --advanced: vorlane_tools --advanced "
         "extract_sequence_data --import_path " +
             p + "\n"},
        {{"extract_sequnce_data", "--import_path", p},
         "invalid choice 'extract_sequnce_data'",
         "Did you mean 'extract_sequence_data'?\n'extract_sequence_data' is an advanced command; it needs "
         "--advanced: vorlane_tools --advanced extract_sequence_data --import_path " +
             p + "\n"},
        {{"upload", "--improt_path", p},
         "upload: error: unrecognized arguments: --improt_path " + p + "\n",
         "Did you mean --import_path?\n"},
        {{"upload", "--import_path", p, "--number_threads", "2"},
         "upload: error: unrecognized arguments: --number_threads 2\n",
         "--number_threads is an advanced option; it needs --advanced: vorlane_tools --advanced upload "
         "--import_path " +
             p + " --number_threads 2\n"},
        {{"upload", "--import_path=" + p, "--max_atempts=2", "--number_thr", "1"},
         "unrecognized arguments: --max_atempts=2 --number_thr 1\n",
         "Did you mean --max_attempts?\n--max_attempts and --number_thr are advanced options; they need "
         "--advanced: vorlane_tools --advanced upload --import_path=" +
             p + " --max_attempts=2 --number_thr 1\n"},
        {{"process", "--import_path", p, "--user_name", "u", "--local_time"},
         "process: error: unrecognized arguments: --local_time\n",
         "--local_time is an advanced option; it needs --advanced: vorlane_tools --advanced process "
         "--import_path " +
             p + " --user_name u --local_time\n"},
        {{"--advnced", "upload", "--import_path", p},
         "Vorlane import tool: error: unrecognized arguments: --advnced\n",
         "Did you mean --advanced?\n"},
        // Nothing close: the error stands alone.
        {{"--advanced", "upload", "--import_path", p, "--split_import_path", "x"},
         "upload: error: unrecognized arguments: --split_import_path x\n",
         ""},
        {{"frobnicate"}, "invalid choice 'frobnicate'", ""},
    };
    // An ASSERT that fails in here returns from the whole test, so the cases after it do not run;
    // the trace names the command line that was being tried.
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args, " "));
        const ProgramResult result = run(c.args);
        expect_refused_command_line(result);
        const std::size_t error_at = result.err.find(c.error);
        ASSERT_NE(error_at, std::string::npos) << result.err;
        // The search begins at the last character of the expected error. If that is a newline, it
        // is found at once; if the error is only a fragment such as "invalid choice 'frobnicate'",
        // the search goes on to the end of its line. Either way the + 1 lands on the first
        // character after the error line. With no newline at all, npos + 1 wraps to 0, and the
        // comparison then sees all of standard error and fails.
        const std::size_t guidance_at = result.err.find('\n', error_at + c.error.size() - 1) + 1;
        EXPECT_EQ(result.err.substr(guidance_at), c.guidance) << result.err;
    }
}

// The suggested command line is cut out of the message and run as it stands, so guidance that
// reads well but does not work is caught. One case has to mend the spelling as well as add
// --advanced; the other only moves to the advanced form.
TEST_F(ParseGuidanceTest, TheCorrectedLinesRun) {
    const std::string p = images_.path();
    for (const Args& args : {Args{"extract_sequnce_data", "--import_path", p},
                             Args{"upload", "--import_path", p, "--number_threads", "2"}}) {
        SCOPED_TRACE(joined(args, " "));
        const ProgramResult refused = run(args);
        // The program's name belongs to the lead because run() takes the arguments without it.
        const std::string lead = "it needs --advanced: vorlane_tools ";
        const std::size_t at = refused.err.find(lead);
        ASSERT_NE(at, std::string::npos) << refused.err;
        // Everything up to the end of standard error is split at white space. This gives back the
        // right arguments only while the suggestion is the last line and the image path has no
        // space in it.
        std::istringstream words(refused.err.substr(at + lead.size()));
        Args corrected;
        for (std::string word; words >> word;) corrected.push_back(word);
        const ProgramResult result = run(corrected);
        EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
        // Nothing on standard error means that the corrected line does not lead to another round
        // of guidance.
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
}  // namespace vorlane
