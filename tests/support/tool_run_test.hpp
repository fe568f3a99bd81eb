#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace vorlane::test {

// A test of runs of the built program in a home of its own (isolated_options), with a folder for images.
class ToolRunTest : public ::testing::Test {
protected:
    ProgramResult run(const std::vector<std::string>& args) const;
    // Checks that the run refused its command line: status 2, nothing on standard output, the usage line
    // first on standard error.
    static void expect_refused_command_line(const ProgramResult& result);

    TempDir home_;
    TempDir images_;
};

}  // namespace vorlane::test
