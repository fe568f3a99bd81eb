#pragma once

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

struct HttpResponse {
    std::string method;
    std::string url;  // as requested, query included
    long status = 0;
    std::string body;
    std::int64_t retry_after_seconds = 0;  // the wait the answer asks for (Retry-After); 0 when none

    bool is_error() const { return status >= 400; }
    // The decoded body, or a discarded value when the body is not JSON.
    Json json() const;
};

// An answer with an error status (400 and above) from a call whose caller wants it raised.
class HttpStatusError : public std::runtime_error {
public:
    explicit HttpStatusError(HttpResponse response);
    const HttpResponse& response() const { return response_; }

private:
    HttpResponse response_;
};

// The request could not be completed: no connection, a dropped connection, a time-out.
class HttpTransferError : public std::runtime_error {
public:
    explicit HttpTransferError(const std::string& message, bool maybe_sent = true)
        : std::runtime_error(message), maybe_sent_(maybe_sent) {}
    // False only when the request provably never left: the name did not resolve, the connection was
    // refused or timed out, or the TLS handshake failed.
    bool maybe_sent() const { return maybe_sent_; }

private:
    bool maybe_sent_;
};

struct HttpTimeouts {
    long connect_seconds = 30;
    long stall_seconds = 120;  // a transfer that moves no byte for this long fails
};

// Sends one request and waits for its whole answer, whatever its status. Certificates are always
// verified; proxies come from the usual environment variables. Throws HttpTransferError.
HttpResponse send_http_request(const HttpRequest& request);

void set_http_timeouts(const HttpTimeouts& timeouts);

// Percent-encodes every byte but the unreserved ones (letters, digits, "-", ".", "_", "~"); serves
// for query values and for one path segment alike.
std::string url_encode(std::string_view text);

// The URL without its query string and fragment.
std::string url_without_query(std::string_view url);

}  // namespace vorlane
