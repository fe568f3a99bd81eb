#pragma once

#include <string>
#include <string_view>

namespace vorlane {

// Prints the prompt on standard output and reads one line from standard input, without its line end.
// Throws std::runtime_error when the input has ended.
std::string read_line(std::string_view prompt);

// The same, but what is typed is not shown when standard input is a terminal (for passwords).
std::string read_hidden_line(std::string_view prompt);

}  // namespace vorlane
