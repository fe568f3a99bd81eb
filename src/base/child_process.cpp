#include "base/child_process.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vorlane {
namespace {

// The two ends of a pipe, closed when it goes out of scope.
struct Pipe {
    int read_end = -1;
    int write_end = -1;

    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
        read_end = fds[0];
        write_end = fds[1];
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void close_read() {
        if (read_end >= 0) ::close(read_end);
        read_end = -1;
    }
    void close_write() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
};

class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    void null_device(int fd, int flags) {
        check(::posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", flags, 0));
    }
    void duplicate(int from, int to) { check(::posix_spawn_file_actions_adddup2(&actions_, from, to)); }
    // Descriptors the program inherited without close-on-exec (the event channel) stay out of the child.
    void close_others() { check(::posix_spawn_file_actions_addclosefrom_np(&actions_, 3)); }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    static void check(int error) {
        if (error != 0)
            throw std::runtime_error(std::string("cannot prepare a child process: ") + std::strerror(error));
    }
    posix_spawn_file_actions_t actions_;
};

void drain(Pipe* out, Pipe* err, ChildResult& result) {
    char buffer[65536];
    while ((out != nullptr && out->read_end >= 0) || (err != nullptr && err->read_end >= 0)) {
        pollfd fds[2];
        Pipe* pipes[2];
        std::string* sinks[2];
        nfds_t count = 0;
        if (out != nullptr && out->read_end >= 0) {
            fds[count] = {out->read_end, POLLIN, 0};
            pipes[count] = out;
            sinks[count++] = &result.out;
        }
        if (err != nullptr && err->read_end >= 0) {
            fds[count] = {err->read_end, POLLIN, 0};
            pipes[count] = err;
            sinks[count++] = &result.err;
        }
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("cannot read a child's output: ") + std::strerror(errno));
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                pipes[i]->close_read();
            }
        }
    }
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProgramNotFound::ProgramNotFound(const std::string& program, int error)
    : std::runtime_error("cannot start " + program + ": " + std::strerror(error)), program_(program) {}

ChildResult run_child(const std::vector<std::string>& argv, ChildOutput out, ChildOutput err) {
    if (argv.empty()) throw std::invalid_argument("run_child needs a program");
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    Pipe out_pipe;
    Pipe err_pipe;
    FileActions actions;
    actions.null_device(0, O_RDONLY);
    if (out == ChildOutput::capture)
        actions.duplicate(out_pipe.write_end, 1);
    else
        actions.null_device(1, O_WRONLY);
    if (err == ChildOutput::capture)
        actions.duplicate(err_pipe.write_end, 2);
    else
        actions.null_device(2, O_WRONLY);
    actions.close_others();

    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ);
    if (error != 0) throw ProgramNotFound(argv[0], error);
    out_pipe.close_write();
    err_pipe.close_write();

    ChildResult result;
    try {
        drain(out == ChildOutput::capture ? &out_pipe : nullptr, err == ChildOutput::capture ? &err_pipe : nullptr,
              result);
    } catch (...) {
        ::kill(pid, SIGKILL);
        wait_for(pid);
        throw;
    }
    result.exit_status = wait_for(pid);
    return result;
}

}  // namespace vorlane
