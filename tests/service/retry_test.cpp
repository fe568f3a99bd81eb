/*
 * Checks the rules for repeating failed requests: which statuses are worth another try, how long
 * to wait, and when to give up. RetryBudget counts the attempts under a RetryPolicy and reports
 * each granted retry to a callback, so callers only ask whether they may go on.
 */
#include "service/retry.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace vorlane {
namespace {

TEST(RetryTest, OnlyAnswersThatMayPassAreRetried) {
    for (const long status : {408, 429, 500, 502, 503, 504}) EXPECT_TRUE(is_transient_status(status)) << status;
    for (const long status : {200, 400, 401, 403, 404, 409, 413, 501, 505})
        EXPECT_FALSE(is_transient_status(status)) << status;
}

// The cap applies before the jitter: retry 7 gives 64 s, capped to 60 s, and full jitter halves
// that to 30 s, not 32 s. Half jitter takes a quarter away, so retry 3 waits 4 * 0.75 = 3 s. The
// service's wait then replaces a shorter one, but has a limit of its own.
TEST(RetryTest, WaitsDoubleUpToTheCapWithJitterAndHonourTheServicesWait) {
    const RetryPolicy policy;  // 1 s, doubling, at most 60 s
    const struct {
        int retry;
        double jitter;
        double asked;
        double wait;
    } cases[] = {
        {1, 0.0, 0, 1.0},
        {2, 0.0, 0, 2.0},
        {3, 0.0, 0, 4.0},
        {3, 0.5, 0, 3.0},
        {3, 1.0, 0, 2.0},  // jitter takes away up to half
        {6, 0.0, 0, 32.0},
        {7, 0.0, 0, 60.0},  // 64 s is over the cap
        {7, 1.0, 0, 30.0},
        {5000, 0.0, 0, 60.0},  // no overflow far past the cap
        {1, 0.0, 45, 45.0},
        {7, 0.0, 45, 60.0},  // Retry-After wins only when longer
        {1, 0.0, 86400, MAX_ASKED_DELAY_SECONDS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("retry " + std::to_string(c.retry) + ", jitter " + std::to_string(c.jitter) + ", asked " +
                     std::to_string(c.asked));
        EXPECT_DOUBLE_EQ(retry_delay_seconds(policy, c.retry, c.jitter, c.asked), c.wait);
    }
    EXPECT_DOUBLE_EQ(retry_delay_seconds({.max_attempts = 3, .base_delay_seconds = 0.25}, 3, 0.0, 0), 1.0);
}

TEST(RetryTest, TheBudgetCountsAttemptsInAllAndTellsOfEachRetry) {
    std::vector<std::string> notices;
    RetryBudget budget({.max_attempts = 3, .base_delay_seconds = 0},
                       [&](const std::string& failure, int attempt, int max_attempts, double wait) {
                           notices.push_back(failure + " " + std::to_string(attempt) + "/" +
                                             std::to_string(max_attempts) + " " + std::to_string(wait));
                       });
    // Three attempts include the first, so only two retries are granted. The notice carries the
    // number of the attempt about to start, hence 2/3 after the first failure; the refused third
    // call gives no notice.
    EXPECT_TRUE(budget.retry("first"));
    EXPECT_TRUE(budget.retry("second"));
    EXPECT_FALSE(budget.retry("third"));
    EXPECT_EQ(notices, (std::vector<std::string>{"first 2/3 0.000000", "second 3/3 0.000000"}));

    // The default policy allows a single attempt, so no retry is granted and the null callback is
    // not needed.
    RetryBudget single({}, nullptr);
    EXPECT_FALSE(single.retry("only"));
}

TEST(RetryTest, TheBaseDelayComesFromTheEnvironmentWhenItIsANumber) {
    const struct {
        std::optional<std::string> value;
        // Zero is a valid delay and means no waiting. Negative values and text with anything after
        // the number, such as "2s", fall back to 1 s.
        double base;
    } cases[] = {{std::nullopt, 1.0}, {"0.05", 0.05}, {"0", 0.0}, {"-1", 1.0}, {"fast", 1.0}, {"2s", 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("unset"));
        const test::ScopedEnv env({{"VORLANE_RETRY_BASE_DELAY", c.value}});
        const RetryPolicy policy = retry_policy(4);
        EXPECT_EQ(policy.max_attempts, 4);
        EXPECT_DOUBLE_EQ(policy.base_delay_seconds, c.base);
        EXPECT_DOUBLE_EQ(policy.max_delay_seconds, 60.0);
    }
}

}  // namespace
}  // namespace vorlane
