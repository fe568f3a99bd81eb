/*
 * Captures a standard stream by pointing its descriptor at a temporary file and later reading that
 * file back. Working on the descriptor also catches output from child processes that inherit it.
 * Each capture call must be paired with its matching captured call.
 */
#include "support/stdout_capture.hpp"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include <unistd.h>

namespace vorlane::test {
namespace {

// One captured descriptor: the file that takes its output, and the descriptor to put back.
struct Capture {
    int fd;
    // Non-null exactly while a capture is active; start and stop check it to refuse wrong pairing.
    std::FILE* file = nullptr;
    int saved_fd = -1;
};

Capture standard_output{STDOUT_FILENO};
Capture standard_error{STDERR_FILENO};

// Buffered text goes wherever the descriptor points when it is flushed, so this has to run before
// each switch.
void flush_all() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

void start(Capture& capture) {
    if (capture.file != nullptr) throw std::logic_error("the stream is captured already");
    flush_all();
    capture.file = std::tmpfile();
    if (capture.file == nullptr) throw std::runtime_error("cannot make a file for the captured output");
    capture.saved_fd = ::dup(capture.fd);
    ::dup2(::fileno(capture.file), capture.fd);
}

std::string stop(Capture& capture) {
    if (capture.file == nullptr) throw std::logic_error("the stream is not captured");
    flush_all();
    ::dup2(capture.saved_fd, capture.fd);
    ::close(capture.saved_fd);
    std::string text;
    // The descriptor and the file share one offset, which the captured output has moved to the
    // end.
    std::rewind(capture.file);
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, capture.file)) text.append(buffer, n);
    std::fclose(capture.file);
    capture.file = nullptr;
    capture.saved_fd = -1;
    return text;
}

}  // namespace

void capture_stdout() { start(standard_output); }
std::string captured_stdout() { return stop(standard_output); }
void capture_stderr() { start(standard_error); }
std::string captured_stderr() { return stop(standard_error); }

}  // namespace vorlane::test
