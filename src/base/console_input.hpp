#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vorlane {

// Standard input ended before the answer to a prompt.
class InputEnded : public std::runtime_error {
public:
    InputEnded() : std::runtime_error("No answer: the standard input has ended") {}
};

// Prints the prompt on standard output and reads one line from standard input, without its line end.
// Throws InputEnded when the input has ended.
std::string read_line(std::string_view prompt);

// The same, but what is typed is not shown when standard input is a terminal (for passwords).
std::string read_hidden_line(std::string_view prompt);

// One line from standard input, without a prompt (a secret piped in). Throws InputEnded.
std::string read_input_line();

}  // namespace vorlane
