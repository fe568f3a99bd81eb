/*
 * Follows uploads through their whole protocol against a devserver that stores the bytes.
 * UploadService asks which offset the service holds, posts chunks from there, ends with an empty
 * chunk whose answer carries the file handle in "h", and passes that handle to finish. Tests
 * inject failures with rules, then compare the request log with the stored file to see that no
 * byte was lost or sent needlessly. Failures end an upload unless a RetryBudget is passed, in
 * which case passing ones are retried from the offset the service reports.
 */
#include "service/upload_api_v4.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "service/api_v4.hpp"
#include "support/devserver.hpp"
#include "support/http_errors.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::Devserver;
using test::ScopedEnv;

// Its length is repeated as the literal 10 for the entity size in the uploads below, so the two
// must change together.
const std::string TEN_BYTES = "0123456789";

// A stand-in service with one user, and the program pointed at it.
class UploadServiceTest : public testing::Test {
protected:
    // The members are initialized in the order of their declaration, which is needed here: the
    // login that fetches token_ finds the server through the environment that env_ has just set.
    UploadServiceTest()
        : server_({"--user", "uploader@example.com:secret:2001", "--organization", "555:Road Team:Maps roads"}),
          env_(server_.environment()),
          token_(get_upload_token("uploader@example.com", "secret")["access_token"].get<std::string>()) {}

    // Offset header and body size of every chunk POST the service received.
    std::vector<std::pair<std::string, size_t>> chunks_received() const {
        std::vector<std::pair<std::string, size_t>> chunks;
        // The log includes refused and dropped chunks as well as stored ones, in the order they
        // arrived.
        for (const Json& request : server_.requests("chunk"))
            chunks.emplace_back(request["headers"]["Offset"].get<std::string>(),
                                request["body_size"].get<size_t>());
        return chunks;
    }

    // Sends the first `bytes` of TEN_BYTES under the key in chunks of `chunk_size`, then stops the upload
    // with a failing chunk, so that the service holds exactly those bytes.
    void hold_first_bytes(const std::string& key, int bytes) {
        // With bytes = 6, the chunk at offset 0 is stored and the one with the last 4 bytes is
        // refused with 503. No budget is passed, so the upload stops there. Both posts stay in the
        // log, which callers have to allow for when they count chunks.
        server_.add_rule({{"route", "chunk"}, {"nth", 2}, {"status", 503}});
        std::istringstream data(TEN_BYTES);
        EXPECT_EQ(test::http_error_kind([&] { UploadService(token_, bytes).upload(key, data, 10); }),
                  test::STATUS_ANSWER);
        ASSERT_EQ(UploadService(token_).fetch_offset(key), bytes);
    }

    Devserver server_;
    ScopedEnv env_;
    std::string token_;
};

TEST_F(UploadServiceTest, SendsChunksThenAnEmptyRequestAndReturnsTheFileHandle) {
    std::istringstream data(TEN_BYTES);
    std::vector<std::string> seen;
    // The callback runs once for each answered chunk, including the empty one at the end, whose
    // response is also the return value.
    const HttpResponse last = UploadService(token_, 4).upload(
        "session_a", data, 10, [&](std::string_view chunk, const HttpResponse& response) {
            EXPECT_EQ(response.status, 200);
            seen.emplace_back(chunk);
        });

    EXPECT_EQ(seen, (std::vector<std::string>{"0123", "4567", "89", ""}));
    // Each offset is the sum of the sizes before it: 0, 4, 8 and finally 10 for the empty request.
    EXPECT_EQ(chunks_received(),
              (std::vector<std::pair<std::string, size_t>>{{"0", 4}, {"4", 4}, {"8", 2}, {"10", 0}}));
    for (const Json& request : server_.requests("chunk")) {
        EXPECT_EQ(request["target"], "/vorlane_public_uploads/session_a");
        EXPECT_EQ(request["headers"]["X-Entity-Name"], "session_a");
        EXPECT_EQ(request["headers"]["X-Entity-Length"], "10");
        EXPECT_EQ(request["headers"]["X-Entity-Type"], "application/zip");
        EXPECT_FALSE(request["headers"].contains("Content-Type"));
        EXPECT_EQ(request["user"], "2001");  // the OAuth header carried the user's token
    }
    // The offset is asked for once at the start; after that the client counts on by itself.
    EXPECT_EQ(server_.requests("offset").size(), 1u);
    EXPECT_EQ(last.json()["h"], "fh_session_a");
    EXPECT_EQ(test::read_text_file(server_.data_dir() + "/uploads/fh_session_a.zip"), TEN_BYTES);
}

TEST_F(UploadServiceTest, ResumesFromTheOffsetTheServiceHolds) {
    hold_first_bytes("session_b", 6);
    // The new stream starts at byte 0 again, so upload itself has to skip the 6 bytes already
    // held. The stored file would show it if the wrong bytes were sent.
    std::istringstream data(TEN_BYTES);
    int calls = 0;
    UploadService(token_, 4).upload("session_b", data, 10,
                                    [&](std::string_view, const HttpResponse&) { ++calls; });

    const auto chunks = chunks_received();
    ASSERT_EQ(chunks.size(), 4u);  // one held chunk, the refused one, then the rest
    // The first two entries come from hold_first_bytes. What follows is this upload alone: 4 bytes
    // from offset 6, then the empty request at 10.
    EXPECT_EQ(std::vector(chunks.begin() + 2, chunks.end()),
              (std::vector<std::pair<std::string, size_t>>{{"6", 4}, {"10", 0}}));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(test::read_text_file(server_.data_dir() + "/uploads/fh_session_b.zip"), TEN_BYTES);
}

TEST_F(UploadServiceTest, AWholeFileAlreadyHeldIsAnsweredByOneEmptyRequest) {
    std::istringstream first(TEN_BYTES);
    UploadService(token_, 4).upload("session_c", first, 10);
    // The first upload's requests are in the same log, so the second one is measured by the
    // difference.
    const size_t before = chunks_received().size();

    std::istringstream again(TEN_BYTES);
    const HttpResponse last = UploadService(token_, 4).upload("session_c", again, 10);
    const auto chunks = chunks_received();
    ASSERT_EQ(chunks.size(), before + 1);
    // The offset already equals the entity size, so no data is left to send, yet the empty request
    // is still needed to get the handle.
    EXPECT_EQ(chunks.back(), (std::pair<std::string, size_t>{"10", 0}));
    EXPECT_EQ(last.json()["h"], "fh_session_c");
}

TEST_F(UploadServiceTest, AnErrorStatusOnTheSecondChunkStopsTheUpload) {
    server_.add_rule({{"route", "chunk"}, {"nth", 2}, {"status", 500}});
    std::istringstream data(TEN_BYTES);
    int calls = 0;
    try {
        UploadService(token_, 4).upload("session_d", data, 10,
                                        [&](std::string_view, const HttpResponse&) { ++calls; });
        ADD_FAILURE() << "no error";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.what(), "POST " + server_.upload_endpoint() + "/session_d answered with HTTP status 500");
        EXPECT_EQ(error.response().method, "POST");
        EXPECT_EQ(error.response().url, server_.upload_endpoint() + "/session_d");
        EXPECT_EQ(error.response().status, 500);
        EXPECT_NE(error.response().body.find("Refused by a test rule"), std::string::npos);
    }
    // The callback ran for the first chunk only; a refused chunk is not reported as progress.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(chunks_received(), (std::vector<std::pair<std::string, size_t>>{{"0", 4}, {"4", 4}}));
    // The log shows the refused chunk, but the service did not keep its bytes, so the offset stays
    // at 4.
    EXPECT_EQ(UploadService(token_).fetch_offset("session_d"), 4);
}

TEST_F(UploadServiceTest, ALostAnswerIsATransferErrorAndALaterRunSendsOnlyTheRest) {
    // The service stores the second chunk but the connection drops before its answer arrives.
    server_.add_rule({{"route", "chunk"}, {"nth", 2}, {"drop", true}});
    std::istringstream data(TEN_BYTES);
    EXPECT_EQ(test::http_error_kind([&] { UploadService(token_, 4).upload("session_e", data, 10); }),
              test::TRANSFER_FAILURE);

    // A new service process on the same data, as after a restart.
    Devserver restarted({}, server_.data_dir());
    // This overrides the fixture's environment until the test ends, and new UploadService objects
    // then talk to the restarted server.
    const ScopedEnv moved(restarted.environment());
    std::istringstream again(TEN_BYTES);
    UploadService(token_, 4).upload("session_e", again, 10);
    std::vector<std::pair<std::string, size_t>> chunks;
    for (const Json& request : restarted.requests("chunk"))
        chunks.emplace_back(request["headers"]["Offset"].get<std::string>(), request["body_size"].get<size_t>());
    // The client had only seen 4 bytes confirmed, but the service kept 8. Asking for the offset
    // again therefore leaves 2 bytes to send, where trusting the last confirmed offset would
    // repeat 4.
    EXPECT_EQ(chunks, (std::vector<std::pair<std::string, size_t>>{{"8", 2}, {"10", 0}}));
    EXPECT_EQ(test::read_text_file(server_.data_dir() + "/uploads/fh_session_e.zip"), TEN_BYTES);
}

TEST_F(UploadServiceTest, FetchOffsetRaisesErrorStatusesWithTheRequest) {
    // A session the service has never seen is not an error; it simply starts at offset 0.
    EXPECT_EQ(UploadService(token_).fetch_offset("never_seen"), 0);
    try {
        // The constructor accepts a token without checking it, so a bad one first shows when the
        // service answers 401.
        UploadService("not-a-token").fetch_offset("never_seen");
        ADD_FAILURE() << "no error";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.response().method, "GET");
        EXPECT_EQ(error.response().status, 401);
        EXPECT_EQ(error.response().url, server_.upload_endpoint() + "/never_seen");
    }
}

TEST_F(UploadServiceTest, RefusesBadSizesAndAnOffsetPastTheEnd) {
    EXPECT_THROW(UploadService(token_, 0), std::invalid_argument);
    std::istringstream data(TEN_BYTES);
    try {
        UploadService(token_).upload("session_f", data, 0);
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Expect positive entity size but got 0");
    }

    // The service holds 6 bytes of a session that is now said to be 4 bytes long.
    hold_first_bytes("session_g", 6);
    std::istringstream short_data("0123");
    // Taken after hold_first_bytes, which posts chunks of its own. The equal count at the end
    // shows that the size conflict is found before anything is sent.
    const size_t before = chunks_received().size();
    try {
        UploadService(token_, 4).upload("session_g", short_data, 4);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "offset ends at 6 but the entity size is 4");
    }
    EXPECT_EQ(chunks_received().size(), before);
}

TEST_F(UploadServiceTest, AStreamShorterThanItsEntitySizeFails) {
    // The stream gives "0123" and then "4", so the input ends at offset 5 with 5 bytes still
    // promised. Sending the final empty request at that point would claim a complete file.
    std::istringstream data("01234");
    try {
        UploadService(token_, 4).upload("session_h", data, 10);
        // A refusal by the service is caught first, to tell it apart from the client's own check
        // of the length.
        ADD_FAILURE() << "no error";
    } catch (const HttpRequestError&) {
        ADD_FAILURE() << "the service should not have refused anything";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "offset ends at 5 but the entity size is 10");
    }
}

TEST_F(UploadServiceTest, FinishSendsTheHandleAndTheOrganizationOnlyWhenGiven) {
    std::istringstream data(TEN_BYTES);
    const std::string handle =
        UploadService(token_, 4).upload("session_i", data, 10).json()["h"].get<std::string>();

    const HttpResponse plain = UploadService(token_).finish(handle);
    // The organization keeps its JSON type on the way: the number 555 is sent as a number and the
    // string as a string.
    const HttpResponse numeric = UploadService(token_).finish(handle, Json(555));
    const HttpResponse text = UploadService(token_).finish(handle, Json("555"));
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.json()["cluster_id"], 1);
    EXPECT_EQ(numeric.json()["cluster_id"], 2);

    // The log is read before the call with the unknown handle, so it holds just these three
    // requests.
    const Json finishes = server_.requests("finish");
    ASSERT_EQ(finishes.size(), 3u);
    EXPECT_EQ(finishes[0]["body"], (Json{{"file_handle", handle}}));
    EXPECT_EQ(finishes[1]["body"], (Json{{"file_handle", handle}, {"organization_id", 555}}));
    EXPECT_EQ(finishes[2]["body"], (Json{{"file_handle", handle}, {"organization_id", "555"}}));
    EXPECT_EQ(finishes[0]["target"], "/finish_upload");
    EXPECT_EQ(finishes[0]["user"], "2001");
    EXPECT_EQ(text.status, 200);

    // An error status comes back as an answer, not as an exception.
    const HttpResponse refused = UploadService(token_).finish("fh_unknown");
    EXPECT_EQ(refused.status, 400);
}

// Waits that take no time; counts the retries.
struct CountedRetries {
    int retries = 0;
    RetryBudget budget;
    // The callback holds the address of this object, so a copy would go on counting in the
    // original. Instances should stay where they were made.
    explicit CountedRetries(int max_attempts)
        : budget({.max_attempts = max_attempts, .base_delay_seconds = 0},
                 [this](const std::string&, int, int, double) { ++retries; }) {}
};

TEST_F(UploadServiceTest, PassingFailuresAreRetriedFromTheOffsetTheServiceHolds) {
    // The 1 s limit must be shorter than the 3 s stall in the last row, or that request would just
    // be slow and no retry would happen.
    set_http_timeouts({.connect_seconds = 5, .stall_seconds = 1});
    const struct {
        const char* name;
        Json rule;
        // A failed first offset request is repeated but resumes nothing, hence 0. In the row for
        // any route, request 1 is the offset and request 2 the first chunk, so the upload resumes
        // once, at offset 0.
        size_t resumptions;  // the offset requests after a failed chunk
    } cases[] = {
        {"refused chunk", {{"route", "chunk"}, {"nth", 2}, {"status", 503}}, 1},
        {"chunk stored, answer lost", {{"route", "chunk"}, {"nth", 2}, {"drop", true}}, 1},
        {"second request of any kind", {{"route", "any"}, {"nth", 2}, {"status", 429}}, 1},
        {"refused offset", {{"route", "offset"}, {"status", 502}}, 0},
        // A chunk's own bytes count as progress for a few seconds, so a stall shows soonest on a GET.
        {"stalled offset", {{"route", "offset"}, {"stall_seconds", 3}}, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new key for each row starts a new session at offset 0, whatever the earlier rows left
        // behind.
        const std::string key = "retried_" + std::to_string(++n);
        server_.add_rule(c.rule);
        CountedRetries counted(3);
        std::vector<std::int64_t> resumed;
        std::istringstream data(TEN_BYTES);
        const HttpResponse last = UploadService(token_, 4).upload(
            key, data, 10, {}, &counted.budget, [&](std::int64_t offset) { resumed.push_back(offset); });
        EXPECT_EQ(last.json()["h"], "fh_" + key);
        EXPECT_EQ(test::read_text_file(server_.data_dir() + "/uploads/fh_" + key + ".zip"), TEN_BYTES);
        EXPECT_EQ(counted.retries, 1);

        // Every retry asked for the offset first, and the chunks the service took follow each other: no
        // byte was taken twice and none was skipped.
        size_t offset_requests = 0;
        // The offset the next accepted chunk must have. When the answer is lost, chunks at 0 and 4
        // were both taken, so the retry has to go on at 8 and the sum still ends at 10.
        std::int64_t next = 0;
        for (const Json& request : server_.requests()) {
            // The log covers all rows so far, so requests for other sessions are passed over.
            if (request["target"] != "/vorlane_public_uploads/" + key) continue;
            if (request["route"] == "offset") ++offset_requests;
            if (request["route"] != "chunk" || request["status"] != 200) continue;
            EXPECT_EQ(request["headers"]["Offset"], std::to_string(next));
            next += request["body_size"].get<std::int64_t>();
        }
        EXPECT_EQ(next, 10);
        // One request opens the upload and one more belongs to each retry, which makes two here,
        // whether a chunk or the offset request itself failed.
        EXPECT_EQ(offset_requests, 1u + static_cast<size_t>(counted.retries));
        EXPECT_EQ(resumed.size(), c.resumptions);
    }
    set_http_timeouts({});
}

TEST_F(UploadServiceTest, OtherFailuresAndUsedUpAttemptsEndTheUpload) {
    server_.add_rule({{"route", "chunk"}, {"status", 401}});
    CountedRetries not_retried(3);
    std::istringstream data(TEN_BYTES);
    EXPECT_EQ(test::http_error_kind(
                  [&] { UploadService(token_, 4).upload("refused", data, 10, {}, &not_retried.budget); }),
              test::STATUS_ANSWER);
    // A 401 would not pass by waiting, so the error is thrown at once and the budget stays
    // untouched.
    EXPECT_EQ(not_retried.retries, 0);

    // Three refusals use up all three attempts: two retries are granted, and the third 503 reaches
    // the caller as the error.
    server_.add_rule({{"route", "chunk"}, {"status", 503}, {"count", 3}});
    CountedRetries used_up(3);
    std::istringstream again(TEN_BYTES);
    EXPECT_EQ(
        test::http_error_kind([&] { UploadService(token_, 4).upload("used_up", again, 10, {}, &used_up.budget); }),
        test::STATUS_ANSWER);
    EXPECT_EQ(used_up.retries, 2);
    size_t chunks = 0;
    // The comparison adds 1 or 0, which leaves out the chunk of the first upload in this test.
    for (const Json& request : server_.requests("chunk"))
        chunks += request["target"] == "/vorlane_public_uploads/used_up";
    EXPECT_EQ(chunks, 3u);
}

TEST_F(UploadServiceTest, TheWaitTheServiceAsksForIsHonoured) {
    server_.add_rule({{"route", "chunk"}, {"status", 503}, {"retry_after", 1}});
    std::vector<double> waits;
    // With a base delay of 0 the policy itself would not wait at all, so the recorded 1.0 can only
    // come from the service's retry_after.
    RetryBudget budget({.max_attempts = 2, .base_delay_seconds = 0},
                       [&](const std::string&, int, int, double wait) { waits.push_back(wait); });
    std::istringstream data(TEN_BYTES);
    UploadService(token_, 4).upload("asked_to_wait", data, 10, {}, &budget);
    EXPECT_EQ(waits, std::vector<double>{1.0});
    const Json requests = server_.requests();
    // Compares the server's own timestamps, which shows that the pause really took place and was
    // not just announced. Writing i + 1 < size() keeps requests[i + 1] in range and also holds for
    // an empty log, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < requests.size(); ++i) {
        if (requests[i]["status"] != 503) continue;
        EXPECT_GE(requests[i + 1]["time"].get<double>() - requests[i]["time"].get<double>(), 1.0);
    }
}

}  // namespace
}  // namespace vorlane
