/*
 * Prints messages, errors also going out through ipc, and stops a run by throwing RunStopped after
 * the message.
 */
#include "base/error.hpp"

#include "base/console.hpp"
#include "base/ipc.hpp"

namespace vorlane {

void print_error(std::string_view message) {
    print_line(message);
    ipc::send_error(message);
}

void stop_with(std::string_view message) {
    print_error(message);
    throw RunStopped();
}

void stop_after(std::string_view message) {
    Message() << message;
    throw RunStopped();
}

}  // namespace vorlane
