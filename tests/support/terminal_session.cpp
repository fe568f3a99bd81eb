/*
 * Runs a child process on a pseudo-terminal and lets a test hold a dialogue with it. Both
 * constructors hand start() the code that the forked child runs, while the parent keeps the master
 * side. Output arrives only when expect() or wait() calls read_some(), which adds it to the raw
 * and the "\r"-free text; expect_from_ marks how far expect() has matched. wait() comes last, as
 * it reaps the child; without it the destructor kills the child.
 */
#include "support/terminal_session.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "support/run_program.hpp"

namespace vorlane::test {

TerminalSession::TerminalSession(const std::function<void()>& body) {
    start([&body] {
        int status = 0;
        try {
            body();
        } catch (const std::exception& error) {
            std::cout << std::flush;
            std::cerr << "ERROR: " << error.what() << std::endl;
            status = 1;
        }
        // _exit does not flush stream buffers, so text still held by cout has to be written out
        // here.
        std::cout << std::flush;
        ::_exit(status);
    });
}

TerminalSession::TerminalSession(const std::vector<std::string>& argv,
                                 const std::map<std::string, std::optional<std::string>>& env) {
    start([&] {
        std::vector<std::string> env_texts = merged_environment(env);
        // execve takes pointers to writable text, hence the copies; they must outlive the two
        // pointer lists, which end in a null pointer.
        std::vector<std::string> argv_texts = argv;
        std::vector<char*> args, envp;
        for (auto& text : argv_texts) args.push_back(text.data());
        args.push_back(nullptr);
        for (auto& text : env_texts) envp.push_back(text.data());
        envp.push_back(nullptr);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    });
}

void TerminalSession::start(const std::function<void()>& child) {
    // O_CLOEXEC closes the master side in a child that goes on to execve.
    master_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_fd_ < 0 || ::grantpt(master_fd_) != 0 || ::unlockpt(master_fd_) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    // ptsname returns a buffer that later calls reuse, so the name is copied at once.
    const std::string slave_name = ::ptsname(master_fd_);
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::cout << std::flush;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::setsid();
        const int slave = ::open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
        if (slave < 0) ::_exit(126);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        // If open itself returned 0, 1 or 2, closing it would take away a standard stream.
        if (slave > STDERR_FILENO) ::close(slave);
        child();
        ::_exit(0);
    }
}

TerminalSession::~TerminalSession() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_fd_ >= 0) ::close(master_fd_);
}

// True means that more may come, so a quiet interval is not an end; false tells the callers to
// stop reading.
bool TerminalSession::read_some(int timeout_ms) {
    pollfd ready{master_fd_, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) <= 0) return true;
    char buffer[4096];
    const ssize_t n = ::read(master_fd_, buffer, sizeof buffer);
    if (n <= 0) return n < 0 && errno == EINTR;  // EIO: every copy of the terminal's other side is closed
    raw_output_.append(buffer, static_cast<size_t>(n));
    for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\r') output_ += buffer[i];
    }
    return true;
}

void TerminalSession::expect(std::string_view text, int timeout_seconds) {
    for (int waited_ms = 0; waited_ms < timeout_seconds * 1000; waited_ms += 50) {
        const size_t found = output_.find(text, expect_from_);
        if (found != std::string::npos) {
            // The next expect() starts after this match, so the same text must be shown again to
            // match twice.
            expect_from_ = found + text.size();
            return;
        }
        if (!read_some(50)) break;
    }
    // The last read_some() may have added the text after the loop's search, so it is looked for
    // once more before failing.
    const size_t found = output_.find(text, expect_from_);
    if (found != std::string::npos) {
        expect_from_ = found + text.size();
        return;
    }
    throw std::runtime_error("the terminal never showed \"" + std::string(text) + "\"; it showed:\n" + output_);
}

void TerminalSession::send_line(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    if (::write(master_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot type into the terminal");
}

void TerminalSession::send_end_of_input() {
    termios settings{};
    ::tcgetattr(master_fd_, &settings);
    // The terminal's own setting says which character ends the input.
    const char eof = static_cast<char>(settings.c_cc[VEOF]);
    if (::write(master_fd_, &eof, 1) != 1) throw std::runtime_error("cannot type into the terminal");
}

int TerminalSession::wait(int timeout_seconds) {
    for (int waited_ms = 0; waited_ms < timeout_seconds * 1000; waited_ms += 50) {
        if (!read_some(50)) break;
    }
    int status = 0;
    // A child still running once reading has stopped is killed, which gives 128 + 9 = 137.
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    // The child is reaped, and its number may pass to another process; the destructor must not
    // signal it.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vorlane::test
