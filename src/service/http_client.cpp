/*
 * Performs blocking HTTP requests through libcurl and returns whatever answer arrives, error
 * statuses included. send_http_request builds the URL and headers, sets up the calling thread's
 * reused handle, runs the transfer while append_to_body collects the answer, and resets the handle
 * on the way out. A transfer that does not complete is thrown as HttpRequestError, whose
 * maybe_sent flag tells the caller whether the server may have seen the request. The time limits
 * are one object shared by all threads.
 */
#include "service/http_client.hpp"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "base/text.hpp"
#include "version.hpp"

namespace vorlane {
namespace {

HttpTimeouts timeouts_from_environment() {
    HttpTimeouts timeouts;
    if (const char* text = std::getenv("VORLANE_REQUEST_DEADLINE"); text != nullptr && *text != '\0') {
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        // The whole text must be one finite number above zero: "2.5" is taken, while "30s", "abc",
        // "inf" and "0" leave the default of 300 seconds in place.
        if (end != text && *end == '\0' && std::isfinite(seconds) && seconds > 0)
            timeouts.request_seconds = seconds;
    }
    return timeouts;
}

HttpTimeouts& current_timeouts() {
    // Filled on first use, so the environment is read once. set_http_timeouts also comes through
    // here, and its assignment then replaces the environment's deadline along with the other
    // limits.
    static HttpTimeouts timeouts = timeouts_from_environment();
    return timeouts;
}

struct CurlSlist {
    curl_slist* list = nullptr;
    ~CurlSlist() { curl_slist_free_all(list); }
    void append(const std::string& line) {
        // On failure curl_slist_append returns null and leaves the old list as it was, so `list`
        // changes only after the check and the destructor can still free what was built.
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) throw std::bad_alloc();
        list = grown;
    }
};

// One handle per thread for the whole run, so that the chunks of an upload reuse the connection; a
// handle serves one request at a time.
CURL* thread_handle() {
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // If curl_easy_init fails, the lambda throws before the handle counts as initialised, so the
    // next call on this thread tries again.
    thread_local const std::unique_ptr<CURL, void (*)(CURL*)> handle = [] {
        CURL* made = curl_easy_init();
        if (made == nullptr) throw HttpRequestError::transfer_failure("cannot start the HTTP client");
        return std::unique_ptr<CURL, void (*)(CURL*)>(made, curl_easy_cleanup);
    }();
    return handle.get();
}

// Keeps the first MAX_ANSWER_BYTES of the body; at more, ends the transfer (curl reports a write error).
size_t append_to_body(char* data, size_t size, size_t count, void* target) {
    auto* response = static_cast<HttpResponse*>(target);
    const size_t bytes = size * count;
    // The body never grows past MAX_ANSWER_BYTES, so this cannot wrap. With 65000 bytes held and
    // 1000 arriving, room is 536: that many are kept and the transfer stops. An answer of exactly
    // 65536 bytes fits and is not marked as cut.
    const size_t room = MAX_ANSWER_BYTES - response->body.size();
    if (bytes > room) {
        response->body.append(data, room);
        response->body_cut = true;
        return 0;
    }
    response->body.append(data, bytes);
    return bytes;
}

std::string full_url(const HttpRequest& request) {
    std::string url = request.url;
    // A URL that already has a query is extended with '&'. For "/p" with the fields a=1 and b="x
    // y" the result is "/p?a=1&b=x%20y".
    char separator = url.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [name, value] : request.query) {
        url += separator;
        url += url_encode(name) + "=" + url_encode(value);
        separator = '&';
    }
    return url;
}

// Failures of the stages before a byte of the request is written: resolving, connecting, the TLS
// handshake. A time-out counts only when no connection was ever made.
bool failed_before_sending(CURL* curl, CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION: return true;
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected_after = 0;
            // The connect time stays 0 until a connection is made. A time-out after that point
            // gives false, since part of the request may already be on its way.
            return curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected_after) == CURLE_OK &&
                   connected_after == 0;
        }
        default: return false;
    }
}

void check(CURLcode code) {
    if (code != CURLE_OK)
        throw HttpRequestError::transfer_failure(std::string("HTTP client set-up failed: ") +
                                                 curl_easy_strerror(code));
}

}  // namespace

Json HttpResponse::json() const { return parse_json_text(body); }

std::string HttpResponse::body_text() const {
    if (!body_cut) return body;
    return body + "\n[the answer was cut after " + std::to_string(MAX_ANSWER_BYTES) + " bytes]";
}

HttpRequestError HttpRequestError::status_answer(HttpResponse response) {
    // Must be built before the response is moved into the exception, because it reads the method,
    // URL and status from it.
    std::string message = response.method + " " + url_without_query(response.url) + " answered with HTTP status " +
                          std::to_string(response.status);
    return HttpRequestError(message, Kind::status_answer, std::move(response), true);
}

HttpRequestError HttpRequestError::transfer_failure(const std::string& message, bool maybe_sent) {
    return HttpRequestError(message, Kind::transfer_failure, HttpResponse(), maybe_sent);
}

void set_http_timeouts(const HttpTimeouts& timeouts) { current_timeouts() = timeouts; }

long request_deadline_ms(const HttpTimeouts& timeouts, std::size_t body_bytes) {
    // With the default 300 seconds, an empty body gets 300000 ms and a 2 MiB body 300 · (1 + 2) ·
    // 1000 = 900000 ms.
    const double mib = static_cast<double>(body_bytes) / (1024.0 * 1024.0);
    return std::lround(timeouts.request_seconds * (1.0 + mib) * 1000.0);
}

std::string url_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Bytes are taken as unsigned so that those above 0x7F give table indexes from 0 to 15: 0xC3
    // becomes "%C3", and a space "%20".
    for (const unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                is_ascii_digit(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out;
}

std::string url_without_query(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

HttpResponse send_http_request(const HttpRequest& request) {
    HttpResponse response;
    response.method = request.method;
    response.url = full_url(request);

    CurlSlist headers;
    for (const auto& [name, value] : request.headers) {
        // A line break would let a value add headers of its own.
        if (has_line_break(name) || has_line_break(value))
            throw HttpRequestError::transfer_failure("the HTTP header " + name + " holds a line break");
        headers.append(name + ": " + value);
    }
    const bool post = request.method == "POST";
    if (post) {
        // No "Expect: 100-continue" round trip, and no form encoding unless asked for.
        headers.append("Expect:");
        headers.append(request.content_type.empty() ? "Content-Type:" : "Content-Type: " + request.content_type);
    }

    CURL* curl = thread_handle();
    // Drop every option at the end, so the handle keeps no pointer to this call's buffers.
    const std::unique_ptr<CURL, void (*)(CURL*)> reset_at_end(curl, curl_easy_reset);
    // Starts empty so that text found here after a failure is curl's own detailed reason;
    // otherwise the general text for the error code is used.
    char error_text[CURL_ERROR_SIZE] = "";
    check(curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text));
    check(curl_easy_setopt(curl, CURLOPT_URL, response.url.c_str()));
    check(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
    check(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
    // Keeps curl from using signals for its time-outs, which would not suit a program that sends
    // from several threads.
    check(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    const HttpTimeouts& timeouts = current_timeouts();
    check(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeouts.connect_seconds));
    check(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L));
    check(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeouts.stall_seconds));
    // A stall limit alone lets an answer sent a byte at a time run for ever.
    check(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request_deadline_ms(timeouts, request.body.size())));
    const std::string user_agent = std::string("vorlane_tools/") + VERSION;
    check(curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str()));
    check(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list));
    check(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_to_body));
    check(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response));
    if (request.fresh_connection) {
        check(curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L));
        check(curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L));
    }
    if (post) {
        check(curl_easy_setopt(curl, CURLOPT_POST, 1L));
        // The body is a view without a terminating zero, so curl must be told its length. It does
        // not copy the bytes, which therefore have to outlive the transfer.
        check(curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));
        // An empty view may hold a null pointer, and null here would make curl ask its read
        // callback for the body instead of sending none.
        check(curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.empty() ? "" : request.body.data()));
    } else if (request.method == "GET") {
        check(curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L));
    } else {
        throw HttpRequestError::transfer_failure("unsupported HTTP method " + request.method);
    }

    const CURLcode result = curl_easy_perform(curl);
    // A body cut short is an answer all the same: its status and its start are known.
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && response.body_cut)) {
        const std::string reason = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
        // Only a request on its own connection can be reported as never sent. On a kept-alive
        // handle curl may have tried an old connection first, so the final error code alone does
        // not prove that nothing went out.
        const bool maybe_sent = !(request.fresh_connection && failed_before_sending(curl, result));
        throw HttpRequestError::transfer_failure(
            request.method + " " + url_without_query(response.url) + " failed: " + reason, maybe_sent);
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    curl_off_t retry_after = 0;
    // curl reports 0 when the answer has no Retry-After header, and the field then keeps its
    // default of 0.
    if (curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &retry_after) == CURLE_OK && retry_after > 0)
        response.retry_after_seconds = static_cast<std::int64_t>(retry_after);
    return response;
}

}  // namespace vorlane
