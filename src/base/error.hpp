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

// A failed HTTP exchange; the message already holds the three lines shown to the user.
class HTTPError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vorlane
