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

// Options that keep a run of the program away from the user's own home and credentials and from any event
// channel of the test runner: HOME and the working folder are `home`, the credentials store `home/config`,
// no NODE_CHANNEL_FD, the zone UTC. `env` adds to or replaces these (a null value removes a variable).
RunOptions isolated_options(const std::string& home,
                            const std::map<std::string, std::optional<std::string>>& env = {});

// Runs build/vorlane_tools with the given arguments.
ProgramResult run_tool(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace vorlane::test
