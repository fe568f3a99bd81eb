/*
 * Runs the program in the fixture's own home folder and checks refused command lines with EXPECT
 * macros, so one failed check does not hide the others.
 */
#include "support/tool_run_test.hpp"

namespace vorlane::test {

ProgramResult ToolRunTest::run(const std::vector<std::string>& args) const {
    return run_tool(args, isolated_options(home_.path()));
}

void ToolRunTest::expect_refused_command_line(const ProgramResult& result) {
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("usage: see -h for available tools")) << result.err;
}

}  // namespace vorlane::test
