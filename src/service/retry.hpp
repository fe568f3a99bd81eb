#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vorlane {

// How often and how patiently the requests of one upload are tried again after a passing failure.
struct RetryPolicy {
    int max_attempts = 1;             // attempts in all for one upload, the first included
    double base_delay_seconds = 1.0;  // the wait before the first retry; it doubles with every retry
    double max_delay_seconds = 60.0;
};

// The longest wait a service's Retry-After answer gets; a longer one is cut to this.
inline constexpr double MAX_ASKED_DELAY_SECONDS = 600.0;

// 408, 429, 500, 502, 503 and 504: answers after which the same request may well succeed later.
bool is_transient_status(long status);

// The wait before retry number `retry` (1 for the first): base · 2^(retry − 1), capped at the maximum, of
// which `jitter` (a random number in [0, 1)) takes away up to half, so that clients that failed together
// do not come back together. A longer wait that the service asked for wins, up to
// MAX_ASKED_DELAY_SECONDS.
double retry_delay_seconds(const RetryPolicy& policy, int retry, double jitter, double asked_seconds);

// The attempts left to one upload. Every request of it that fails for a passing reason uses one, so
// that `max_attempts` bounds the whole upload, not each request.
class RetryBudget {
public:
    // Told of every retry before its wait: what failed, the attempt about to start and the wait.
    using Notice =
        std::function<void(const std::string& failure, int attempt, int max_attempts, double wait_seconds)>;

    RetryBudget(RetryPolicy policy, Notice notice);

    // After a failure that a retry may cure: false when no attempt is left; otherwise tells of the
    // retry, waits and returns true.
    bool retry(const std::string& failure, double asked_seconds = 0);

    int attempt() const { return attempt_; }
    int max_attempts() const { return policy_.max_attempts; }

private:
    RetryPolicy policy_;
    Notice notice_;
    int attempt_ = 1;
};

// The policy of this run: `max_attempts` with the base delay of VORLANE_RETRY_BASE_DELAY (seconds; 1 when
// unset), which tests shorten so that back-off needs no real seconds.
RetryPolicy retry_policy(int max_attempts);

}  // namespace vorlane
