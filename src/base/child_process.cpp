#include "base/child_process.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <mutex>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A descriptor closed when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Signals that end the program: a child still running is ended (and reaped) before the program goes, so
// that no ffmpeg outlives an interrupted run.
constexpr int STOPPING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction g_previous_actions[std::size(STOPPING_SIGNALS)];
// The children running now; a slot holds 0 when free.
std::atomic<pid_t> g_running_children[16];

extern "C" void end_children_and_reraise(int signal_number) {
    const int saved_errno = errno;
    for (std::atomic<pid_t>& slot : g_running_children) {
        const pid_t pid = slot.exchange(0);
        if (pid <= 0) continue;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    for (std::size_t i = 0; i < std::size(STOPPING_SIGNALS); ++i)
        if (STOPPING_SIGNALS[i] == signal_number) ::sigaction(signal_number, &g_previous_actions[i], nullptr);
    ::raise(signal_number);  // delivered with the action the program had, once this handler returns
    errno = saved_errno;
}

// Installs the handler once; a signal the program was told to ignore stays ignored.
void handle_stopping_signals() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (std::size_t i = 0; i < std::size(STOPPING_SIGNALS); ++i) {
            if (::sigaction(STOPPING_SIGNALS[i], nullptr, &g_previous_actions[i]) != 0) continue;
            if (g_previous_actions[i].sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = end_children_and_reraise;
            sigemptyset(&action.sa_mask);
            ::sigaction(STOPPING_SIGNALS[i], &action, nullptr);
        }
    });
}

// Holds a started child in the list the signal handler ends, for as long as it is waited for.
class RunningChild {
public:
    RunningChild() = default;
    void hold(pid_t pid) {
        for (std::atomic<pid_t>& slot : g_running_children) {
            pid_t free = 0;
            if (slot.compare_exchange_strong(free, pid)) {
                slot_ = &slot;
                return;
            }
        }
    }
    ~RunningChild() {
        if (slot_ != nullptr) slot_->store(0);
    }
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

private:
    std::atomic<pid_t>* slot_ = nullptr;
};

// All a new child needs, made before the fork: the child calls nothing that allocates.
struct ChildSetup {
    char** argv = nullptr;
    int in = -1;
    int out = -1;
    int err = -1;
    int report = -1;
    pid_t parent = 0;
    int descriptor_limit = 0;
    const sigset_t* signal_mask = nullptr;  // the program's own, which the child starts with
};

int descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65536;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

[[noreturn]] void become_program(const ChildSetup& setup) {
    // The child dies with the program, even with a kill that leaves the program no time to end it; a program
    // that has died already (before this line) has made the child an orphan, which gives up.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != setup.parent) ::_exit(127);
    if (::dup2(setup.in, 0) < 0 || ::dup2(setup.out, 1) < 0 || ::dup2(setup.err, 2) < 0) ::_exit(127);
    // Descriptors the program inherited without close-on-exec (the event channel) stay out of the child;
    // the report pipe stays open until the exec.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = 3; fd < setup.descriptor_limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::execvp(setup.argv[0], setup.argv);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(setup.report, &error, sizeof error);
    ::_exit(127);
}

// Blocks the stopping signals for its lifetime: they wait until a new child is in the list their handler
// ends.
class StoppingSignalsHeld {
public:
    StoppingSignalsHeld() {
        sigset_t stopping;
        sigemptyset(&stopping);
        for (const int signal_number : STOPPING_SIGNALS) sigaddset(&stopping, signal_number);
        ::pthread_sigmask(SIG_BLOCK, &stopping, &previous_);
    }
    ~StoppingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    StoppingSignalsHeld(const StoppingSignalsHeld&) = delete;
    StoppingSignalsHeld& operator=(const StoppingSignalsHeld&) = delete;

    const sigset_t& previous() const { return previous_; }

private:
    sigset_t previous_;
};

pid_t start_child(const ChildSetup& setup) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::pthread_sigmask(SIG_SETMASK, setup.signal_mask, nullptr);
        become_program(setup);
    }
    if (pid < 0) throw std::runtime_error(std::string("cannot start a child process: ") + std::strerror(errno));
    return pid;
}

// True when the exec failed, with its error.
bool read_exec_report(int fd, int& error) {
    while (true) {
        const ssize_t n = ::read(fd, &error, sizeof error);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(sizeof error);
    }
}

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
    Pipe exec_report;  // carries the error of an exec that failed; closed by one that succeeds
    const Descriptor null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const Descriptor null_out(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (null_in.fd < 0 || null_out.fd < 0)
        throw std::runtime_error(std::string("cannot open /dev/null: ") + std::strerror(errno));
    ChildSetup setup;
    setup.argv = args.data();
    setup.in = null_in.fd;
    setup.out = out == ChildOutput::capture ? out_pipe.write_end : null_out.fd;
    setup.err = err == ChildOutput::capture ? err_pipe.write_end : null_out.fd;
    setup.report = exec_report.write_end;
    setup.parent = ::getpid();
    setup.descriptor_limit = descriptor_limit();

    handle_stopping_signals();
    RunningChild running;
    pid_t pid = -1;
    {
        const StoppingSignalsHeld held;
        setup.signal_mask = &held.previous();
        pid = start_child(setup);
        running.hold(pid);
    }
    out_pipe.close_write();
    err_pipe.close_write();
    exec_report.close_write();
    int exec_error = 0;
    if (read_exec_report(exec_report.read_end, exec_error)) {
        wait_for(pid);
        throw ProgramNotFound(argv[0], exec_error);
    }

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
