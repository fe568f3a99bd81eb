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

// A step of this command that this version of the program does not provide yet.
class NotBuilt : public std::runtime_error {
public:
    explicit NotBuilt(const std::string& step)
        : std::runtime_error("the step " + step + " is not available yet in this version of vorlane_tools") {}
};

}  // namespace vorlane
