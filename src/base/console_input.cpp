#include "base/console_input.hpp"

#include <iostream>
#include <iterator>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#include <csignal>
#endif

#include "base/console.hpp"

namespace vorlane {
namespace {

std::string read_answer() {
    std::string line;
    if (!std::getline(std::cin, line)) throw InputEnded();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

#ifdef _WIN32

// Switches console echo off for its lifetime.
class EchoOff {
public:
    EchoOff() : input_(GetStdHandle(STD_INPUT_HANDLE)) {
        active_ = GetConsoleMode(input_, &saved_) && SetConsoleMode(input_, saved_ & ~ENABLE_ECHO_INPUT);
    }
    ~EchoOff() {
        if (active_) SetConsoleMode(input_, saved_);
    }
    bool active() const { return active_; }

private:
    HANDLE input_;
    DWORD saved_ = 0;
    bool active_ = false;
};

#else

termios g_saved_terminal{};
constexpr int RESTORING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A signal that ends the program while echo is off must not leave the user's terminal silent.
extern "C" void restore_terminal_and_reraise(int signal_number) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// Switches terminal echo off for its lifetime.
class EchoOff {
public:
    EchoOff() {
        if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
        for (size_t i = 0; i < std::size(RESTORING_SIGNALS); ++i) {
            struct sigaction action {};
            action.sa_handler = restore_terminal_and_reraise;
            sigemptyset(&action.sa_mask);
            ::sigaction(RESTORING_SIGNALS[i], &action, &previous_[i]);
        }
        termios silent = g_saved_terminal;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &silent) == 0;
        if (!active_) restore_signals();
    }
    ~EchoOff() {
        if (!active_) return;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
        restore_signals();
    }
    bool active() const { return active_; }

private:
    void restore_signals() {
        for (size_t i = 0; i < std::size(RESTORING_SIGNALS); ++i)
            ::sigaction(RESTORING_SIGNALS[i], &previous_[i], nullptr);
    }

    struct sigaction previous_[std::size(RESTORING_SIGNALS)]{};
    bool active_ = false;
};

#endif

}  // namespace

std::string read_line(std::string_view prompt) {
    print_text(prompt);
    return read_answer();
}

std::string read_input_line() { return read_answer(); }

std::string read_hidden_line(std::string_view prompt) {
    std::string line;
    {
        // Echo goes off before the prompt shows, so nothing typed after it is ever shown.
        const EchoOff echo_off;
        print_text(prompt);
        line = read_answer();
        if (echo_off.active()) print_line("");  // the user's Enter was not shown either
    }
    return line;
}

}  // namespace vorlane
