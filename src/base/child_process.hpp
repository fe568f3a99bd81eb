#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace vorlane {

// A program that could not be started: not on the search path, or not executable.
class ProgramNotFound : public std::runtime_error {
public:
    ProgramNotFound(const std::string& program, int error);
    const std::string& program() const { return program_; }

private:
    std::string program_;
};

enum class ChildOutput { capture, discard };

struct ChildResult {
    int exit_status = -1;  // the exit code, or 128 + the signal number when a signal ended the child
    std::string out;       // standard output, when captured
    std::string err;       // standard error, when captured
};

// Runs argv[0], found on the search path, with the arguments argv[1...] as they are: no shell ever reads
// them. Standard input is the null device. Both outputs are drained together, so a chatty child never
// stalls on a full pipe, and the child is waited for. The child dies with this program: killed when the
// program dies, however it dies, and ended first when a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) ends the
// program. Throws ProgramNotFound when it cannot be started.
ChildResult run_child(const std::vector<std::string>& argv, ChildOutput out = ChildOutput::capture,
                      ChildOutput err = ChildOutput::capture);

}  // namespace vorlane
