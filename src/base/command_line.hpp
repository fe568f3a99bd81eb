#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// The program's name as users type it.
inline constexpr const char* PROGRAM_NAME = "vorlane_tools";

// The arguments this run was started with (the program's name left out), kept so that advice can show a
// command line to run next. Empty until set.
void set_run_arguments(std::vector<std::string> args);
const std::vector<std::string>& run_arguments();

// One word as a POSIX shell reads it back: quoted only when it holds a character the shell would take
// for its own.
std::string shell_word(std::string_view word);

// "vorlane_tools" followed by the arguments, each a shell word.
std::string command_line(const std::vector<std::string>& args);

}  // namespace vorlane
