#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace vorlane::test {

// A child process whose standard input, output and error are a pseudo-terminal that the test types
// into and reads from, as a user at a console would. Output is kept with "\r" removed.
class TerminalSession {
public:
    // Runs `body` in a forked copy of the test process; the child's exit status is 0 when it returns and
    // 1 when it throws (its what() is printed first).
    explicit TerminalSession(const std::function<void()>& body);
    // Runs a program (argv[0] is a path) with the test's environment changed as run_program does.
    TerminalSession(const std::vector<std::string>& argv,
                    const std::map<std::string, std::optional<std::string>>& env);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Waits until the output since the last expect() holds `text`; throws with the output on a time-out.
    void expect(std::string_view text, int timeout_seconds = 30);
    void send_line(std::string_view line);
    // Ends the input as Ctrl-D at the start of a line does.
    void send_end_of_input();
    // Reads the rest of the output and returns the exit status (128 + signal when killed).
    int wait(int timeout_seconds = 60);

    const std::string& output() const { return output_; }
    // The output as the terminal received it, carriage returns and control sequences included.
    const std::string& raw_output() const { return raw_output_; }

private:
    void start(const std::function<void()>& child);
    bool read_some(int timeout_ms);

    int master_fd_ = -1;
    pid_t pid_ = -1;
    std::string output_;
    std::string raw_output_;
    size_t expect_from_ = 0;
};

}  // namespace vorlane::test
