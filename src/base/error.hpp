#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vorlane {

// Prints the message on its own line on standard output and sends it as an "error" event.
void print_error(std::string_view message);

// Ends the run with exit status 1 after its message has already been printed.
class RunStopped : public std::runtime_error {
public:
    RunStopped() : std::runtime_error("run stopped") {}
};

// Prints the message as an error (print_error) and stops the run.
[[noreturn]] void stop_with(std::string_view message);
// Prints the message as plain output and stops the run.
[[noreturn]] void stop_after(std::string_view message);

// A failed HTTP exchange; the message already holds the three lines shown to the user.
class HTTPError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vorlane
