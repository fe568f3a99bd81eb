/*
 * Starts, polls, kills and reaps child processes for tests that need a program running beside
 * them. A started process must be reaped once, by wait_program, kill_program or a
 * program_has_ended call that returns true; a later wait on the same id throws.
 */
#include "support/processes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/run_program.hpp"

namespace vorlane::test {

pid_t pid_of_a_finished_process() {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // _exit skips the exit handlers and stream buffers inherited from the test, which would
    // otherwise run or be flushed twice.
    if (pid == 0) ::_exit(0);
    wait_program(pid);
    return pid;
}

pid_t start_program(const std::vector<std::string>& argv_in,
                    const std::map<std::string, std::optional<std::string>>& env) {
    // execve takes pointers to mutable text, so the strings are copied, and the copies must stay
    // unchanged until the child has called it.
    std::vector<std::string> argv_texts = argv_in;
    std::vector<std::string> env_texts = merged_environment(env);
    std::vector<char*> argv, envp;
    for (std::string& text : argv_texts) argv.push_back(text.data());
    for (std::string& text : env_texts) envp.push_back(text.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

void kill_program(pid_t pid) {
    ::kill(pid, SIGKILL);
    wait_program(pid);
}

bool program_has_ended(pid_t pid) {
    int status = 0;
    pid_t reaped = 0;
    // waitpid gives 0 while the program still runs.
    while ((reaped = ::waitpid(pid, &status, WNOHANG)) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return reaped == pid;
}

int wait_program(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    // A program ended by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vorlane::test
