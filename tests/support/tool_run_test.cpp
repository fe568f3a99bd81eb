#include "support/tool_run_test.hpp"

namespace vorlane::test {

ProgramResult ToolRunTest::run(const std::vector<std::string>& args) const {
    return run_tool(args, isolated_options(home_.path()));
}

}  // namespace vorlane::test
