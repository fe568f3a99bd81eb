/*
 * Drives the HTTP client against a local devserver and checks what a caller can count on. Error
 * statuses such as 401 and 500 come back from send_http_request as ordinary responses, while
 * refused, stalled, overdue or unverified exchanges throw HttpRequestError of kind
 * transfer_failure. Rules added before a request decide how the devserver misbehaves. The timeouts
 * outlive a single request, so tests that shorten them restore the defaults with
 * set_http_timeouts({}).
 */
#include "service/http_client.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "support/devserver.hpp"
#include "support/http_errors.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

// Encoding works on bytes, not characters: the two-byte UTF-8 letter in the last row becomes two
// escapes with upper-case hex digits. A space becomes %20 and a literal plus %2B, so the two
// cannot be confused.
TEST(HttpClientTest, UrlEncodeLeavesOnlyUnreservedBytes) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"12345", "12345"},           {"plain-id_1.2~x", "plain-id_1.2~x"},
        {"a/b?c#d", "a%2Fb%3Fc%23d"}, {"slug,description,name", "slug%2Cdescription%2Cname"},
        {"IVV|1|ab", "IVV%7C1%7Cab"}, {"a b+c&d=e%", "a%20b%2Bc%26d%3De%25"},
        {"\xc3\xa9", "%C3%A9"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(url_encode(row.text), row.encoded);
    }
    // The cut falls at the first ? or #, so the token goes together with the fragment behind it,
    // and a URL that has only a fragment is cut too.
    EXPECT_EQ(url_without_query("https://host/login?access_token=secret#x"), "https://host/login");
    EXPECT_EQ(url_without_query("https://host/a#frag"), "https://host/a");
}

TEST(HttpClientTest, QueryValuesAreEncodedAndAnswersOfAnyStatusComeBack) {
    test::Devserver server;
    HttpRequest request;
    request.url = server.graph_endpoint() + "/some_id";
    // Left unencoded, the second value would reach the service as two parameters, x=1 and y=2.
    request.query = {{"fields", "a,b"}, {"x", "1&y=2"}};
    const HttpResponse response = send_http_request(request);
    EXPECT_EQ(response.status, 401);  // no token
    EXPECT_TRUE(response.is_error());
    EXPECT_TRUE(response.json().is_object());
    EXPECT_EQ(server.requests()[0]["target"], "/some_id?fields=a%2Cb&x=1%26y%3D2");
}

TEST(HttpClientTest, AServerThatStopsAnsweringFailsTheRequestInsteadOfHanging) {
    test::Devserver server;
    // The three times must stay well apart: the server is silent for 30 s, the client gives up
    // after 1 s without data, and the test allows 10 s. Finishing in time therefore shows that the
    // client ended the wait.
    server.add_rule({{"route", "offset"}, {"stall_seconds", 30}});
    set_http_timeouts({.connect_seconds = 5, .stall_seconds = 1});
    HttpRequest request;
    request.url = server.upload_endpoint() + "/key";
    const auto start = std::chrono::steady_clock::now();
    try {
        send_http_request(request);
        ADD_FAILURE() << "no error";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.kind(), HttpRequestError::Kind::transfer_failure);
        EXPECT_NE(std::string(error.what()).find("GET " + server.upload_endpoint() + "/key failed: "),
                  std::string::npos)
            << error.what();
    }
    set_http_timeouts({});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(HttpClientTest, EveryRequestEndsByItsDeadlineAndLongAnswersAreCut) {
    // Each MiB in the second argument adds another request_seconds, and part of a MiB adds its
    // share: 300 s * (1 + 32) gives 9900000 ms, and 2 s * (1 + 0.5) gives 3000 ms.
    EXPECT_EQ(request_deadline_ms({.request_seconds = 300}, 0), 300000);
    EXPECT_EQ(request_deadline_ms({.request_seconds = 300}, 1048576), 600000);
    EXPECT_EQ(request_deadline_ms({.request_seconds = 300}, 32 * 1048576), 9900000);
    EXPECT_EQ(request_deadline_ms({.request_seconds = 2}, 512 * 1024), 3000);

    test::Devserver server;
    HttpRequest request;
    request.url = server.upload_endpoint() + "/key";
    // Two bytes a second is no stall; only the deadline ends it.
    server.add_rule({{"route", "offset"}, {"answer_bytes", 1048576}, {"answer_bytes_per_second", 2}});
    // At two bytes a second the 1 MiB answer would take 524288 s, so the 30 s bound below can only
    // be met if the deadline of about 1 s works.
    set_http_timeouts({.request_seconds = 1});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(test::http_error_kind([&] { send_http_request(request); }), test::TRANSFER_FAILURE);
    set_http_timeouts({});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    // Of a huge answer the status and the start come back; the rest is never read.
    server.add_rule({{"route", "offset"}, {"status", 500}, {"answer_bytes", 64 * 1048576}});
    const HttpResponse cut = send_http_request(request);
    EXPECT_EQ(cut.status, 500);
    // Cutting is not a failure: the caller still gets the status and the first 65536 bytes. The
    // body holds only what the server sent; body_text() adds the note about the cut.
    EXPECT_EQ(cut.body, std::string(MAX_ANSWER_BYTES, 'x'));
    EXPECT_TRUE(cut.body_cut);
    EXPECT_EQ(cut.body_text(), cut.body + "\n[the answer was cut after 65536 bytes]");

    // An answer of exactly the limit is whole.
    server.add_rule({{"route", "offset"}, {"status", 500}, {"answer_bytes", MAX_ANSWER_BYTES}});
    const HttpResponse whole = send_http_request(request);
    EXPECT_EQ(whole.body.size(), MAX_ANSWER_BYTES);
    EXPECT_FALSE(whole.body_cut);
}

TEST(HttpClientTest, AServerWhoseCertificateIsNotTrustedIsRefused) {
    // A certificate that is right for 127.0.0.1 in every way but being signed by nobody trusted.
    test::TempDir dir;
    // The subjectAltName matches the address the client connects to, which leaves the missing
    // trusted signer as the reason for refusal. The -nodes option leaves the key unencrypted, so
    // the server can load it without a passphrase.
    const auto made = test::run_program({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", dir / "key.pem",
                                         "-out", dir / "cert.pem", "-days", "1", "-subj", "/CN=127.0.0.1",
                                         "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    test::Devserver server({"--tls-cert", dir / "cert.pem", "--tls-key", dir / "key.pem"});
    ASSERT_EQ(server.graph_endpoint().rfind("https://", 0), 0u);

    HttpRequest request;
    request.url = server.graph_endpoint() + "/42";
    try {
        send_http_request(request);
        ADD_FAILURE() << "an unverified server was accepted";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.kind(), HttpRequestError::Kind::transfer_failure);
        // The kind alone would also fit a refused connection, so the text has to show that the
        // certificate was the cause.
        EXPECT_NE(std::string(error.what()).find("certificate"), std::string::npos) << error.what();
    }
}

TEST(HttpClientTest, TransferFailuresAndUnsafeHeadersAreErrors) {
    std::string closed_port_url;
    {
        // The server lives only in this block. Once it is gone, its former port refuses
        // connections.
        test::Devserver server;
        closed_port_url = server.graph_endpoint() + "/login";
    }
    HttpRequest request;
    request.method = "POST";
    request.url = closed_port_url;
    // The query carries a secret, so the error text must name the URL without it.
    request.query = {{"access_token", "client-secret"}};
    try {
        send_http_request(request);
        ADD_FAILURE() << "no error";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.kind(), HttpRequestError::Kind::transfer_failure);
        EXPECT_EQ(std::string(error.what()).find("POST " + closed_port_url + " failed: "), 0u) << error.what();
        EXPECT_EQ(std::string(error.what()).find("client-secret"), std::string::npos);
    }

    request.headers = {{"Authorization", "OAuth token\r\nX-Injected: 1"}};
    EXPECT_EQ(test::http_error_kind([&] { send_http_request(request); }), test::TRANSFER_FAILURE);
}

TEST(HttpClientTest, AFailureBeforeSendingIsToldApartOnlyOnAFreshConnection) {
    std::string closed_port_url;
    {
        test::Devserver server;
        closed_port_url = server.graph_endpoint() + "/finish_upload";
    }
    test::Devserver server;
    server.add_rule({{"route", "finish"}, {"drop", true}});
    const struct {
        const char* name;
        std::string url;
        bool fresh_connection;
        // False means that the request surely never left, so a caller can repeat even a POST
        // without the risk of doing it twice.
        bool maybe_sent;
    } cases[] = {
        {"refused, fresh", closed_port_url, true, false},
        // A kept-alive connection may have carried the request before it broke.
        {"refused, reused", closed_port_url, false, true},
        {"answer cut, fresh", server.graph_endpoint() + "/finish_upload", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.method = "POST";
        request.url = c.url;
        request.fresh_connection = c.fresh_connection;
        try {
            send_http_request(request);
            ADD_FAILURE() << "no error";
        } catch (const HttpRequestError& error) {
            EXPECT_EQ(error.kind(), HttpRequestError::Kind::transfer_failure);
            EXPECT_EQ(error.maybe_sent(), c.maybe_sent) << error.what();
        }
    }
}

}  // namespace
}  // namespace vorlane
