#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::test {

struct ProgramResult {
    int exit_status = -1;  // exit code, or 128 + signal number when killed by a signal
    std::string out;       // standard output
    std::string err;       // standard error
    long max_rss_kib = 0;  // the program's peak resident memory
};

struct RunOptions {
    // Added to (or, with a null value, removed from) the test's own environment.
    std::map<std::string, std::optional<std::string>> env;
    std::string working_dir;  // empty: the test's own
    std::string input;        // written to the program's standard input, which is then closed
    int timeout_seconds = 120;
};

// The test's own environment with `changes` applied (a null value removes a variable), as "NAME=value".
std::vector<std::string> merged_environment(const std::map<std::string, std::optional<std::string>>& changes);

// Runs a program (argv[0] is a path) and waits for it, capturing both output streams.
ProgramResult run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// Runs build/vorlane_tools with the given arguments.
ProgramResult run_tool(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace vorlane::test
