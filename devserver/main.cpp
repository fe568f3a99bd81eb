// vorlane_devserver: a local stand-in of the Vorlane service, for the tests and the demo.
//
//   vorlane_devserver --data DIR [--port N] [--user EMAIL:PASSWORD:USER_ID]...
//                     [--organization ID:NAME:DESCRIPTION]... [--client-id ID] [--token-length N]
//                     [--stop-on-stdin-close] [--lifetime SECONDS] [--log] [--tls-cert FILE --tls-key FILE]
//                     [--bytes-per-second N]
//
// It listens on 127.0.0.1 only (port 0, the default, takes a free one) and prints
// "listening on http://127.0.0.1:<port>" as its first line (https with --tls-cert and --tls-key).
// VORLANE_GRAPH_API_ENDPOINT is that URL and VORLANE_UPLOAD_ENDPOINT that URL followed by
// "/vorlane_public_uploads".
//
// Graph API:
//   POST /login?access_token=<client id>  JSON {"email", "password"} -> {"access_token", "user_id"}. A new
//        token of --token-length characters (default 1200) is issued on every sign-in; wrong credentials
//        get 401 with error_subcode 1348028.
//   GET  /<organization id>?fields=...     -> {"id", "slug", "name", "description"}, 404 when unknown.
//   POST /finish_upload                   JSON {"file_handle", "organization_id"?} -> {"cluster_id"}. The same
//        request again (same handle and organization) gets its cluster again: one upload makes one
//        sequence.
// Upload endpoint:
//   GET  /vorlane_public_uploads/<key>     -> {"offset"}: the bytes held for that session key.
//   POST /vorlane_public_uploads/<key>     appends the body; the headers Offset (the bytes held),
//        X-Entity-Length (the same for the whole session) and X-Entity-Name (the key) are checked. The
//        answer is {"offset"} while bytes are missing and {"h": "<file handle>"} once the whole file is held.
// Every route but /login needs "Authorization: OAuth <token>" with a token it issued (401 otherwise).
//
// The data folder holds sessions/<key> (bytes received) and sessions/<key>.length, so that a later
// server on the same folder resumes; uploads/<file handle>.zip, each finished file; tokens.json and
// finished.json.
//
// A slow line (--bytes-per-second N): every request's body takes its size over N seconds to arrive, each
// connection on its own, as a long-distance link limits each connection of a client.
//
// Control routes for tests:
//   POST /_control/rules     adds a rule {"route": "login" | "offset" | "chunk" | "finish" | "organization"
//        | "any" (every route but these control ones), "nth": k (the k-th matching request from now,
//        default 1), "count": n (that many in a row, default 1), and what to do: "status" with "body"
//        (a text) or with "error_subcode", "error_user_title", "error_user_msg", and "retry_after": s (a
//        Retry-After header of s seconds); "drop": true (the request is handled but the connection is cut
//        in the middle of the answer); "stall_seconds": s (no answer for that long); "answer_bytes": n (the
//        answer's body, of the rule's status or the route's own, replaced by n bytes of filler announced in
//        its Content-Length) with "answer_bytes_per_second": r (that body sent r bytes a second)}.
//   GET  /_control/requests  every request received: route, method, target, the upload headers, body
//        size, the JSON body (a password shown as "***"), the user of the OAuth token (null if none), the
//        time it was received (seconds since the epoch) and the status it was answered with.
//   GET  /_control/finished  the uploads finished so far.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <poll.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "service/api_v4.hpp"

namespace {

namespace fs = std::filesystem;
using vorlane::Json;

constexpr const char* UPLOAD_PREFIX = "/vorlane_public_uploads/";

struct User {
    std::string email;
    std::string password;
    std::string user_id;
};

struct Organization {
    std::string id;
    std::string name;
    std::string description;
};

struct Options {
    std::string data_dir;
    int port = 0;
    std::vector<User> users;
    std::vector<Organization> organizations;
    std::string client_id = vorlane::DEFAULT_WEB_CLIENT_ID;
    size_t token_length = 1200;
    bool stop_on_stdin_close = false;
    long lifetime_seconds = 0;
    bool log = false;
    std::string tls_cert;  // PEM files; both given: HTTPS
    std::string tls_key;
    std::int64_t bytes_per_second = 0;  // 0: no limit
};

struct Rule {
    std::string route;
    long skip = 0;  // matching requests to let through first
    long count = 1;
    Json action;
};

std::string usage() {
    return "usage: vorlane_devserver --data DIR [--port N] [--user EMAIL:PASSWORD:USER_ID]... "
           "[--organization ID:NAME:DESCRIPTION]... [--client-id ID] [--token-length N] [--stop-on-stdin-close] "
           "[--lifetime SECONDS] [--log] [--tls-cert FILE --tls-key FILE] [--bytes-per-second N]";
}

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(flag + " needs a value");
            return argv[++i];
        };
        if (flag == "--data") {
            options.data_dir = value();
        } else if (flag == "--port") {
            options.port = std::stoi(value());
        } else if (flag == "--user") {
            const std::string text = value();
            const size_t first = text.find(':'), last = text.rfind(':');
            if (first == std::string::npos || first == last)
                throw std::invalid_argument("--user EMAIL:PASSWORD:USER_ID");
            options.users.push_back(
                {text.substr(0, first), text.substr(first + 1, last - first - 1), text.substr(last + 1)});
        } else if (flag == "--organization") {
            const std::string text = value();
            const size_t first = text.find(':'), second = text.find(':', first + 1);
            if (second == std::string::npos) throw std::invalid_argument("--organization ID:NAME:DESCRIPTION");
            options.organizations.push_back(
                {text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)});
        } else if (flag == "--client-id") {
            options.client_id = value();
        } else if (flag == "--token-length") {
            options.token_length = std::stoul(value());
        } else if (flag == "--stop-on-stdin-close") {
            options.stop_on_stdin_close = true;
        } else if (flag == "--lifetime") {
            options.lifetime_seconds = std::stol(value());
        } else if (flag == "--log") {
            options.log = true;
        } else if (flag == "--tls-cert") {
            options.tls_cert = value();
        } else if (flag == "--tls-key") {
            options.tls_key = value();
        } else if (flag == "--bytes-per-second") {
            options.bytes_per_second = std::stoll(value());
            if (options.bytes_per_second <= 0) throw std::invalid_argument("--bytes-per-second must be positive");
        } else {
            throw std::invalid_argument("unknown option " + flag);
        }
    }
    if (options.data_dir.empty()) throw std::invalid_argument("--data is required");
    if (options.tls_cert.empty() != options.tls_key.empty())
        throw std::invalid_argument("--tls-cert and --tls-key go together");
    return options;
}

Json error_body(const std::string& message, long code, const Json& extra = Json::object()) {
    Json error{{"message", message}, {"type", "VorlaneApiException"}, {"code", code}};
    for (const auto& [key, value] : extra.items()) error[key] = value;
    return Json{{"error", error}};
}

void answer(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(vorlane::json_compact_text(body), "application/json");
}

// Session keys and file handles name files in the data folder: plain names only.
bool is_session_key(const std::string& key) {
    const bool plain = !key.empty() && key.size() <= 200 &&
                       key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") ==
                           std::string::npos;
    return plain;
}

// When a request was received, for benchmarks that time the client's phases from the service's side.
double seconds_since_epoch() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<std::int64_t> whole_number(const std::string& text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

class Service {
public:
    explicit Service(Options options) : options_(std::move(options)) {
        fs::create_directories(sessions_dir());
        fs::create_directories(uploads_dir());
        const Json tokens = load(tokens_path(), Json::object());
        for (const auto& [token, user_id] : tokens.items()) tokens_[token] = user_id.get<std::string>();
        finished_ = load(finished_path(), Json::array());
    }

    void install(httplib::Server& server) {
        server.Post("/_control/rules", [this](const auto& req, auto& res) { add_rule(req, res); });
        server.Get("/_control/requests", [this](const auto&, auto& res) {
            const std::lock_guard lock(mutex_);
            answer(res, 200, requests_);
        });
        server.Get("/_control/finished", [this](const auto&, auto& res) {
            const std::lock_guard lock(mutex_);
            answer(res, 200, finished_);
        });
        server.Post("/login", [this](const auto& req, auto& res) { handle("login", req, res); });
        server.Post("/finish_upload", [this](const auto& req, auto& res) { handle("finish", req, res); });
        server.Get(R"(/vorlane_public_uploads/.*)",
                   [this](const auto& req, auto& res) { handle("offset", req, res); });
        server.Post(R"(/vorlane_public_uploads/.*)",
                    [this](const auto& req, auto& res) { handle("chunk", req, res); });
        server.Get(R"(/.*)", [this](const auto& req, auto& res) { handle("organization", req, res); });
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
    }

private:
    fs::path sessions_dir() const { return fs::path(options_.data_dir) / "sessions"; }
    fs::path uploads_dir() const { return fs::path(options_.data_dir) / "uploads"; }
    fs::path tokens_path() const { return fs::path(options_.data_dir) / "tokens.json"; }
    fs::path finished_path() const { return fs::path(options_.data_dir) / "finished.json"; }

    static Json load(const fs::path& path, Json fallback) {
        if (!fs::exists(path)) return fallback;
        Json value = Json::parse(vorlane::read_file(path.string()), nullptr, false);
        return value.type() == fallback.type() ? value : fallback;
    }

    static void save(const fs::path& path, const Json& value) {
        vorlane::write_file_atomically(path.string(), vorlane::json_compact_text(value));
    }

    void add_rule(const httplib::Request& req, httplib::Response& res) {
        const Json body = Json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("route") || !body["route"].is_string()) {
            answer(res, 400, error_body("a rule needs a route", 100));
            return;
        }
        Rule rule;
        rule.route = body["route"].get<std::string>();
        rule.skip = body.value("nth", 1L) - 1;
        rule.count = body.value("count", 1L);
        rule.action = body;
        const std::lock_guard lock(mutex_);
        rules_.push_back(rule);
        answer(res, 200, Json{{"rules", rules_.size()}});
    }

    // The action of the first rule that takes this request, if any.
    std::optional<Json> take_rule(const std::string& route) {
        for (auto it = rules_.begin(); it != rules_.end(); ++it) {
            if (it->route != route && it->route != "any") continue;
            if (it->skip > 0) {
                --it->skip;
                continue;
            }
            Json action = it->action;
            if (--it->count <= 0) rules_.erase(it);
            return action;
        }
        return std::nullopt;
    }

    std::optional<std::string> user_of(const httplib::Request& req) const {
        const std::string header = req.get_header_value("Authorization");
        if (header.rfind("OAuth ", 0) != 0) return std::nullopt;
        const auto found = tokens_.find(header.substr(6));
        if (found == tokens_.end()) return std::nullopt;
        return found->second;
    }

    // Returns the index of the request in the log.
    size_t record(const std::string& route, const httplib::Request& req) {
        Json headers = Json::object();
        for (const char* name : {"Offset", "X-Entity-Length", "X-Entity-Name", "X-Entity-Type", "Content-Type"}) {
            if (req.has_header(name)) headers[name] = req.get_header_value(name);
        }
        Json body = Json::parse(req.body, nullptr, false);
        if (body.is_object() && body.contains("password")) body["password"] = "***";
        const auto user = user_of(req);
        requests_.push_back(Json{{"route", route},
                                 {"method", req.method},
                                 {"target", req.target},
                                 {"headers", headers},
                                 {"body_size", req.body.size()},
                                 {"body", body.is_discarded() ? Json() : body},
                                 {"user", user ? Json(*user) : Json()},
                                 {"time", seconds_since_epoch()},
                                 {"status", Json()}});
        return requests_.size() - 1;
    }

    void handle(const std::string& route, const httplib::Request& req, httplib::Response& res) {
        // The body's time on a slow line passes before the service looks at the request, and holds up no
        // other connection.
        if (options_.bytes_per_second > 0 && !req.body.empty()) {
            std::unique_lock lock(mutex_);
            const auto arrived = std::chrono::steady_clock::now() +
                                 std::chrono::duration<double>(static_cast<double>(req.body.size()) /
                                                               static_cast<double>(options_.bytes_per_second));
            stopped_.wait_until(lock, arrived, [this] { return stopping_; });
        }
        std::unique_lock lock(mutex_);
        const size_t index = record(route, req);
        respond(route, req, res, lock);
        requests_[index]["status"] = res.status;
    }

    void respond(const std::string& route, const httplib::Request& req, httplib::Response& res,
                 std::unique_lock<std::mutex>& lock) {
        const std::optional<Json> action = take_rule(route);
        if (action && action->contains("stall_seconds")) {
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::seconds((*action)["stall_seconds"].get<long>());
            stopped_.wait_until(lock, until, [this] { return stopping_; });
        }
        if (action && action->contains("status")) {
            const int status = (*action)["status"].get<int>();
            if (action->contains("body")) {
                res.status = status;
                res.set_content((*action)["body"].get<std::string>(), "application/json");
            } else {
                Json extra = Json::object();
                for (const char* key : {"error_subcode", "error_user_title", "error_user_msg"}) {
                    if (action->contains(key)) extra[key] = (*action)[key];
                }
                answer(res, status, error_body("Refused by a test rule", status, extra));
            }
            if (action->contains("retry_after"))
                res.set_header("Retry-After", std::to_string((*action)["retry_after"].get<long>()));
            if (action->contains("answer_bytes")) fill_answer(*action, res);
            return;
        }
        if (route == "login") {
            login(req, res);
        } else if (!user_of(req)) {
            answer(res, 401, error_body("Invalid OAuth access token", 190));
        } else if (route == "organization") {
            organization(req, res);
        } else if (route == "finish") {
            finish(req, res);
        } else {
            session(route, req, res);
        }
        if (action && action->value("drop", false)) cut_answer(res);
        if (action && action->contains("answer_bytes")) fill_answer(*action, res);
    }

    // Replaces the body by filler of the rule's size, sent at the rule's rate (at once without one), so that
    // a test can face a huge or a trickling answer. The filler is made piece by piece, never held whole.
    void fill_answer(const Json& action, httplib::Response& res) {
        const auto size = action["answer_bytes"].get<size_t>();
        const double rate = action.value("answer_bytes_per_second", 0.0);
        std::string type = res.get_header_value("Content-Type");
        if (type.empty()) type = "text/plain";
        res.body.clear();
        res.set_content_provider(size, type, [this, rate](size_t, size_t length, httplib::DataSink& sink) {
            const size_t piece =
                std::min(length, rate > 0 ? std::max<size_t>(1, static_cast<size_t>(rate / 10)) : size_t{65536});
            const std::string filler(piece, 'x');
            if (!sink.write(filler.data(), filler.size())) return false;
            if (rate <= 0) return true;
            std::unique_lock lock(mutex_);
            return !stopped_.wait_for(lock, std::chrono::duration<double>(static_cast<double>(piece) / rate),
                                      [this] { return stopping_; });
        });
    }

    // Sends the status line, the headers and half of the body, then closes the connection.
    static void cut_answer(httplib::Response& res) {
        auto body = std::make_shared<std::string>(res.body.empty() ? std::string("{}") : res.body);
        const std::string type = res.get_header_value("Content-Type");
        res.body.clear();
        res.set_content_provider(body->size(), type, [body](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0) sink.write(body->data(), body->size() / 2);
            return false;
        });
    }

    std::string new_token() {
        static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::uniform_int_distribution<size_t> pick(0, sizeof ALPHABET - 2);
        std::string token = "VRL";
        while (token.size() < options_.token_length) token += ALPHABET[pick(random_)];
        return token;
    }

    void login(const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("access_token") != options_.client_id) {
            answer(res, 400, error_body("Invalid OAuth access token", 190));
            return;
        }
        const Json body = Json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.value("email", Json()).is_string() ||
            !body.value("password", Json()).is_string()) {
            answer(res, 400, error_body("email and password are required", 100));
            return;
        }
        for (const User& user : options_.users) {
            if (user.email == body["email"] && user.password == body["password"]) {
                const std::string token = new_token();
                tokens_[token] = user.user_id;
                Json tokens = Json::object();
                for (const auto& [known, user_id] : tokens_) tokens[known] = user_id;
                save(tokens_path(), tokens);
                answer(res, 200, Json{{"access_token", token}, {"user_id", user.user_id}});
                return;
            }
        }
        answer(res, 401,
               error_body("Invalid username or password", 401,
                          Json{{"error_subcode", 1348028},
                               {"error_user_title", "Wrong credentials"},
                               {"error_user_msg", "The e-mail address or the password is not correct."}}));
    }

    void organization(const httplib::Request& req, httplib::Response& res) {
        // The raw target: the id must arrive as one path segment, escapes and all.
        const std::string segment = req.target.substr(1, req.target.find_first_of("?#") - 1);
        const std::string id =
            segment.find('/') == std::string::npos ? httplib::detail::decode_url(segment, false) : "";
        for (const Organization& organization : options_.organizations) {
            if (!id.empty() && organization.id == id) {
                answer(res, 200,
                       Json{{"id", organization.id},
                            {"slug", organization.name},
                            {"name", organization.name},
                            {"description", organization.description}});
                return;
            }
        }
        answer(res, 404, error_body("Unknown organization " + segment, 100));
    }

    void finish(const httplib::Request& req, httplib::Response& res) {
        const Json body = Json::parse(req.body, nullptr, false);
        const Json handle = body.is_object() ? body.value("file_handle", Json()) : Json();
        if (!handle.is_string() || !is_session_key(handle.get<std::string>()) ||
            !fs::exists(uploads_dir() / (handle.get<std::string>() + ".zip"))) {
            answer(res, 400, error_body("Unknown file handle", 100));
            return;
        }
        const Json organization = body.value("organization_id", Json());
        for (const Json& earlier : finished_) {
            if (earlier["file_handle"] == handle && earlier.value("organization_id", Json()) == organization) {
                answer(res, 200, Json{{"cluster_id", earlier["cluster_id"]}});
                return;
            }
        }
        Json done{{"cluster_id", finished_.size() + 1}, {"file_handle", handle}, {"user", *user_of(req)}};
        if (body.contains("organization_id")) done["organization_id"] = body["organization_id"];
        finished_.push_back(done);
        save(finished_path(), finished_);
        answer(res, 200, Json{{"cluster_id", done["cluster_id"]}});
    }

    void session(const std::string& route, const httplib::Request& req, httplib::Response& res) {
        const std::string key = req.path.substr(std::string(UPLOAD_PREFIX).size());
        if (!is_session_key(key)) {
            answer(res, 400, error_body("Invalid session key", 100));
            return;
        }
        const fs::path data = sessions_dir() / key;
        const fs::path length_file = sessions_dir() / (key + ".length");
        std::error_code missing;
        const auto held_size = fs::file_size(data, missing);
        const std::int64_t held = missing ? 0 : static_cast<std::int64_t>(held_size);
        if (route == "offset") {
            answer(res, 200, Json{{"offset", held}});
            return;
        }
        const auto offset = whole_number(req.get_header_value("Offset"));
        const auto length = whole_number(req.get_header_value("X-Entity-Length"));
        if (!offset || !length || *length == 0 || req.get_header_value("X-Entity-Name") != key) {
            answer(res, 400, error_body("Offset, X-Entity-Length and X-Entity-Name are required", 100));
            return;
        }
        if (fs::exists(length_file) && vorlane::read_file(length_file.string()) != std::to_string(*length)) {
            answer(res, 400, error_body("X-Entity-Length differs from the session's", 100));
            return;
        }
        if (*offset != held) {
            answer(res, 400,
                   error_body("Offset " + std::to_string(*offset) + " but " + std::to_string(held) + " bytes held",
                              100, Json{{"offset", held}}));
            return;
        }
        if (held + static_cast<std::int64_t>(req.body.size()) > *length) {
            answer(res, 400, error_body("More bytes than X-Entity-Length", 100));
            return;
        }
        vorlane::write_file_atomically(length_file.string(), std::to_string(*length));
        {
            std::ofstream out(data, std::ios::binary | std::ios::app);
            out.write(req.body.data(), static_cast<std::streamsize>(req.body.size()));
            if (!out.flush()) {
                answer(res, 500, error_body("Cannot store the chunk", 1));
                return;
            }
        }
        const std::int64_t now_held = held + static_cast<std::int64_t>(req.body.size());
        if (now_held < *length) {
            answer(res, 200, Json{{"offset", now_held}});
            return;
        }
        const std::string handle = "fh_" + key;
        const fs::path stored = uploads_dir() / (handle + ".zip");
        if (!fs::exists(stored)) fs::copy_file(data, stored);
        answer(res, 200, Json{{"h", handle}});
    }

    Options options_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<Rule> rules_;
    Json requests_ = Json::array();
    Json finished_;
    std::map<std::string, std::string> tokens_;
    std::mt19937_64 random_{std::random_device{}()};
};

// Waits for a stop signal, the end of standard input or the end of the lifetime, whichever comes first.
void wait_for_stop(const Options& options, const sigset_t& signals, const std::atomic<bool>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.lifetime_seconds);
    bool stdin_open = options.stop_on_stdin_close;
    while (!done) {
        const timespec pause{0, 200'000'000};
        if (::sigtimedwait(&signals, nullptr, &pause) > 0) return;
        if (stdin_open) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (::poll(&input, 1, 0) > 0) {
                char buffer[256];
                if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return;
            }
        }
        if (options.lifetime_seconds > 0 && std::chrono::steady_clock::now() >= deadline) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parse_options(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n" << usage() << std::endl;
        return 2;
    }
    // Stop signals go to the watcher thread alone; a client that hangs up must not end the server.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    try {
        Service service(options);
        const bool tls = !options.tls_cert.empty();
        std::unique_ptr<httplib::Server> made;
        if (tls) {
            made = std::make_unique<httplib::SSLServer>(options.tls_cert.c_str(), options.tls_key.c_str());
        } else {
            made = std::make_unique<httplib::Server>();
        }
        httplib::Server& server = *made;
        if (!server.is_valid()) {
            std::cerr << "cannot set up the server (TLS certificate or key unusable?)" << std::endl;
            return 1;
        }
        // One request per connection: a kept-alive connection would hold up the stop for seconds.
        server.set_keep_alive_max_count(1);
        if (options.log) {
            server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
                std::cout << req.method << " " << req.path << " " << res.status << std::endl;
            });
        }
        service.install(server);
        const int port = options.port == 0 ? server.bind_to_any_port("127.0.0.1")
                                           : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
        if (port < 0) {
            std::cerr << "cannot listen on 127.0.0.1:" << options.port << std::endl;
            return 1;
        }
        std::cout << "listening on " << (tls ? "https" : "http") << "://127.0.0.1:" << port << std::endl;

        std::atomic<bool> done = false;
        std::thread watcher([&] {
            wait_for_stop(options, signals, done);
            service.stop();
            server.stop();
        });
        server.listen_after_bind();
        done = true;
        watcher.join();
    } catch (const std::exception& error) {
        std::cerr << "vorlane_devserver: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
