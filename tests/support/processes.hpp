#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::test {

// The id of a process that has ended and been reaped: what a killed run leaves in the names of its
// temporary files.
pid_t pid_of_a_finished_process();

// Starts a program (argv[0] is a path) with its output thrown away and does not wait for it.
pid_t start_program(const std::vector<std::string>& argv,
                    const std::map<std::string, std::optional<std::string>>& env = {});

// Kills a started program with SIGKILL and reaps it.
void kill_program(pid_t pid);

// Whether a started program has ended (it is then reaped).
bool program_has_ended(pid_t pid);

// Waits for a started program; its exit status, or 128 + the signal that ended it.
int wait_program(pid_t pid);

}  // namespace vorlane::test
