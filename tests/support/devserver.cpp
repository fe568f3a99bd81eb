/*
 * Starts a server program as a child process, learns its address from the first line it prints,
 * and then talks to it over HTTP. The constructor returns only once that address is known, so the
 * other methods can build their URLs from base_url_. The child's standard input is a pipe held
 * open for as long as the server should run, and stop() closes it and reaps the child. The
 * destructor calls stop(), and so does the constructor when the start fails after the fork,
 * because a constructor that throws gets no destructor call.
 */
#include "support/devserver.hpp"
#include "support/test_paths.hpp"

#include <csignal>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "service/http_client.hpp"

namespace vorlane::test {
namespace {

constexpr const char* LISTENING = "listening on ";

Json get_json(const std::string& url) {
    HttpRequest request;
    request.url = url;
    const HttpResponse response = send_http_request(request);
    if (response.status != 200)
        throw std::runtime_error("the stand-in service answered " + std::to_string(response.status));
    return response.json();
}

// The first line the server prints, within a few seconds.
std::string read_first_line(int fd) {
    std::string line;
    // Only silent polls count, so this gives up after 100 of them at 100 ms, about 10 seconds. End
    // of output, as when the child exits early, leaves the loop and reports the partial line.
    for (int waited = 0; waited < 100;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) == 0) {
            ++waited;
            continue;
        }
        char c;
        if (::read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    throw std::runtime_error("the stand-in service did not start: " + line);
}

}  // namespace

Devserver::Devserver(const std::vector<std::string>& arguments, const std::string& data_dir)
    : data_dir_(data_dir.empty() ? own_data_.path() : data_dir) {
    // Loopback requests must never go through a proxy the environment names.
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);

    // dup2 clears the close-on-exec flag, so the child keeps just its two standard descriptors. If
    // it inherited the write end of its own input, it would not see that input end when stop()
    // closes our copy.
    int in_pipe[2], out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> argv_texts{test::devserver_binary(), "--data",     data_dir_,
                                        "--stop-on-stdin-close",  "--lifetime", "900"};
    argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
    // These pointers refer into argv_texts, which must not change from here until execv.
    std::vector<char*> argv;
    for (auto& text : argv_texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(in_pipe[0], STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    // Stored before the first read, so that stop() in the error paths below can end the child.
    stdin_fd_ = in_pipe[1];
    std::string line;
    try {
        line = read_first_line(out_pipe[0]);
    } catch (...) {
        ::close(out_pipe[0]);
        stop();
        throw;
    }
    ::close(out_pipe[0]);  // it prints nothing more without --log
    if (line.rfind(LISTENING, 0) != 0) {
        stop();
        throw std::runtime_error("unexpected first line of the stand-in service: " + line);
    }
    base_url_ = line.substr(std::strlen(LISTENING));
}

Devserver::~Devserver() { stop(); }

// Can be called again without effect, since both members go back to -1.
void Devserver::stop() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);  // it stops when its input ends
    stdin_fd_ = -1;
    if (pid_ <= 0) return;
    int status = 0;
    // Waits up to 100 times 50 ms, about 5 seconds, before the child is killed.
    for (int waited = 0; waited < 100; ++waited) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        ::usleep(50'000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::map<std::string, std::optional<std::string>> Devserver::environment() const {
    return {{"VORLANE_GRAPH_API_ENDPOINT", graph_endpoint()},
            {"VORLANE_UPLOAD_ENDPOINT", upload_endpoint()},
            {"NO_PROXY", "127.0.0.1,localhost"},
            {"no_proxy", "127.0.0.1,localhost"}};
}

void Devserver::add_rule(const Json& rule) const {
    const std::string body = json_compact_text(rule);
    HttpRequest request;
    request.method = "POST";
    request.url = base_url_ + "/_control/rules";
    request.body = body;
    request.content_type = "application/json";
    const HttpResponse response = send_http_request(request);
    if (response.status != 200) throw std::runtime_error("rule refused: " + response.body);
}

Json Devserver::requests() const { return get_json(base_url_ + "/_control/requests"); }

// Filters the full list on this side, which keeps its order; no match gives an empty array.
Json Devserver::requests(const std::string& route) const {
    Json matching = Json::array();
    for (const Json& request : requests()) {
        if (request["route"] == route) matching.push_back(request);
    }
    return matching;
}

Json Devserver::finished() const { return get_json(base_url_ + "/_control/finished"); }

}  // namespace vorlane::test
