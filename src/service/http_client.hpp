#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_format.hpp"

namespace vorlane {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;             // without query; `query` is appended URL-encoded
    HttpFields query;
    HttpFields headers;
    std::string_view body;     // POST only; the caller keeps the bytes alive during the call
    std::string content_type;  // POST only; empty: no Content-Type header
    // On a connection of its own: a request that must not be repeated is then never replayed by the
    // client on a kept-alive connection that turned out to be closed.
    bool fresh_connection = false;
};

// The most of an answer's body that is read; the rest is left unread (a service's error page can be huge).
inline constexpr std::size_t MAX_ANSWER_BYTES = 65536;

struct HttpResponse {
    std::string method;
    std::string url;  // as requested, query included
    long status = 0;
    std::string body;                      // at most MAX_ANSWER_BYTES
    bool body_cut = false;                 // the answer was longer than the body kept
    std::int64_t retry_after_seconds = 0;  // the wait the answer asks for (Retry-After); 0 when none

    bool is_error() const { return status >= 400; }
    // The decoded body, or a discarded value when the body is not JSON.
    Json json() const;
    // The body for a message, with a note when it was cut.
    std::string body_text() const;
};

// A request that came to nothing: either an answer with an error status (400 and above) from a call whose
// caller wants it raised, or a request that could not be completed (no connection, a dropped connection,
// a time-out).
class HttpRequestError : public std::runtime_error {
public:
    enum class Kind { status_answer, transfer_failure };

    // "<METHOD> <URL without query> answered with HTTP status <status>".
    static HttpRequestError status_answer(HttpResponse response);
    static HttpRequestError transfer_failure(const std::string& message, bool maybe_sent = true);

    Kind kind() const { return kind_; }
    // The answer of a status answer; empty for a transfer failure.
    const HttpResponse& response() const { return response_; }
    // False only when the request provably never left: the name did not resolve, the connection was
    // refused or timed out, or the TLS handshake failed. Always true for a status answer.
    bool maybe_sent() const { return maybe_sent_; }

private:
    HttpRequestError(const std::string& message, Kind kind, HttpResponse response, bool maybe_sent)
        : std::runtime_error(message), kind_(kind), response_(std::move(response)), maybe_sent_(maybe_sent) {}

    Kind kind_;
    HttpResponse response_;
    bool maybe_sent_;
};

struct HttpTimeouts {
    long connect_seconds = 30;
    long stall_seconds = 120;  // a transfer that moves no byte for this long fails
    // A request without a body fails when it has not ended after this long, however its answer trickles
    // in; a request with a body gets as long again for every MiB of it.
    double request_seconds = 300;
};

// The time a request with a body of `body_bytes` may take in all, in milliseconds.
long request_deadline_ms(const HttpTimeouts& timeouts, std::size_t body_bytes);

// Sends one request and waits for its answer, whatever its status, reading at most MAX_ANSWER_BYTES of
// its body. Certificates are always verified; proxies come from the usual environment variables. Throws
// a transfer failure (HttpRequestError), also when the request does not end within its deadline.
HttpResponse send_http_request(const HttpRequest& request);

// The time limits of the requests that follow. Until set, they are the defaults, with the request deadline
// taken from VORLANE_REQUEST_DEADLINE (seconds) when set, which tests shorten.
void set_http_timeouts(const HttpTimeouts& timeouts);

// Percent-encodes every byte but the unreserved ones (letters, digits, "-", ".", "_", "~"); serves
// for query values and for one path segment alike.
std::string url_encode(std::string_view text);

// The URL without its query string and fragment.
std::string url_without_query(std::string_view url);

}  // namespace vorlane
