/*
 * Runs a child program to its end while feeding its input and collecting its output, error text,
 * exit status and peak memory. run_program builds the arguments and environment, forks, and then
 * serves the three pipes from a single poll loop before reaping the child. run_tool puts the tools
 * binary in front of the arguments, and isolated_options prepares settings that merged_environment
 * later applies.
 */
#include "support/run_program.hpp"
#include "support/test_paths.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vorlane::test {
namespace {

// The result points into the given strings, which must outlive it and stay unchanged. execve finds
// the end of the list by the final null.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::vector<std::string> merged_environment(const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // Splits at the first equals sign, so A=b=c is the name A with the value b=c. Entries
        // without one are dropped.
        const size_t eq = text.find('=');
        if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            env[name] = *value;
        } else {
            env.erase(name);
        }
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : env) out.push_back(name + "=" + value);
    return out;
}

ProgramResult run_program(const std::vector<std::string>& argv_in, const RunOptions& options) {
    ::signal(SIGPIPE, SIG_IGN);  // a child that exits early must not kill the test with its closed stdin
    int out_pipe[2], err_pipe[2], in_pipe[2];
    // Close-on-exec keeps the spare pipe ends out of the program. If it inherited the write end of
    // its own input, it would never see the end of that input.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0 || ::pipe2(in_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    std::vector<std::string> argv_texts = argv_in;
    std::vector<std::string> env_texts = merged_environment(options.env);
    auto argv = pointers(argv_texts);
    auto envp = pointers(env_texts);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // dup2 leaves the copies on 0, 1 and 2 open across execve. SIGPIPE goes back to its default
    // because an ignored signal stays ignored in the new program.
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::signal(SIGPIPE, SIG_DFL);
        // Status 126 means the working folder could not be entered, 127 that the program could not
        // be started. A relative argv[0] is looked up after this change of folder.
        if (!options.working_dir.empty() && ::chdir(options.working_dir.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    // Feed standard input while draining both outputs, so a chatty program never blocks on a full pipe.
    ProgramResult result;
    size_t input_done = 0;
    int in_fd = in_pipe[1];
    // With no input, closing at once lets the program read end of file. Otherwise writes must not
    // block, since a full pipe would stop the loop from draining the outputs.
    if (options.input.empty()) {
        ::close(in_fd);
        in_fd = -1;
    } else {
        ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    bool out_open = true, err_open = true;
    const auto deadline = options.timeout_seconds * 1000;
    int waited_ms = 0;
    // Ends when both outputs reach end of file, which can happen only because the parent closed
    // its own copies of the write ends above.
    while (out_open || err_open) {
        pollfd fds[3];
        nfds_t count = 0;
        if (out_open) fds[count++] = {out_pipe[0], POLLIN, 0};
        if (err_open) fds[count++] = {err_pipe[0], POLLIN, 0};
        if (in_fd >= 0) fds[count++] = {in_fd, POLLOUT, 0};
        const int ready = ::poll(fds, count, 100);
        if (ready == 0) {
            // Polls that find nothing ready add up over the whole run. With 120 seconds the limit
            // is 120000, so the 1201st such poll kills the program, and its status becomes 137.
            waited_ms += 100;
            if (waited_ms > deadline) {
                ::kill(pid, SIGKILL);
                break;
            }
            continue;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                const ssize_t n =
                    ::write(in_fd, options.input.data() + input_done, options.input.size() - input_done);
                if (n > 0) input_done += static_cast<size_t>(n);
                // A failed write, such as one to a program that closed its input, counts as
                // finished input; a full pipe is tried again.
                if (n < 0 && errno != EAGAIN) input_done = options.input.size();
                if (input_done == options.input.size()) {
                    ::close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            std::string& sink = fds[i].fd == out_pipe[0] ? result.out : result.err;
            if (n > 0) {
                sink.append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                (fds[i].fd == out_pipe[0] ? out_open : err_open) = false;
            }
        }
    }
    if (in_fd >= 0) ::close(in_fd);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    int status = 0;
    // wait4 reaps the child and also reports the resource use of that child, whose peak memory
    // Linux gives in KiB.
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    result.max_rss_kib = usage.ru_maxrss;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProgramResult run_tool(const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> argv{test::tools_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, options);
}

RunOptions isolated_options(const std::string& home,
                            const std::map<std::string, std::optional<std::string>>& env) {
    RunOptions options;
    options.env = {{"HOME", home},
                   {"GLOBAL_CONFIG_FILEPATH", home + "/config"},
                   {"NODE_CHANNEL_FD", std::nullopt},
                   {"TZ", "UTC"}};
    // Applied last, so the caller's entries win over the defaults, including null ones that remove
    // a variable.
    for (const auto& [name, value] : env) options.env[name] = value;
    options.working_dir = home;
    return options;
}

}  // namespace vorlane::test
