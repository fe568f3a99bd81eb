/*
 * Decides whether a failed request may be tried again and how long to wait first. RetryBudget
 * counts attempts across a whole upload, takes each wait from retry_delay_seconds and sleeps in
 * the calling thread.
 */
#include "service/retry.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace vorlane {

bool is_transient_status(long status) {
    switch (status) {
        case 408:
        case 429:
        case 500:
        case 502:
        case 503:
        case 504: return true;
        default: return false;
    }
}

double retry_delay_seconds(const RetryPolicy& policy, int retry, double jitter, double asked_seconds) {
    // 2^30 is far past any cap; a larger exponent would only risk overflow.
    const double nominal = std::min(policy.max_delay_seconds,
                                    policy.base_delay_seconds * std::ldexp(1.0, std::clamp(retry - 1, 0, 30)));
    // With base 1 and cap 60, retry 3 has a nominal wait of 4 seconds; jitter 0.5 makes it 3. If
    // the service asked for 10, the result is 10.
    const double backoff = nominal * (1.0 - 0.5 * std::clamp(jitter, 0.0, 1.0));
    return std::max(backoff, std::min(asked_seconds, MAX_ASKED_DELAY_SECONDS));
}

RetryBudget::RetryBudget(RetryPolicy policy, Notice notice) : policy_(policy), notice_(std::move(notice)) {}

bool RetryBudget::retry(const std::string& failure, double asked_seconds) {
    // attempt_ counts the first try, so max_attempts of 3 allows two retries. Before the increment
    // it also equals the number of the coming retry.
    if (attempt_ >= policy_.max_attempts) return false;
    thread_local std::mt19937_64 random{std::random_device{}()};
    const double jitter = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    const double wait = retry_delay_seconds(policy_, attempt_, jitter, asked_seconds);
    ++attempt_;
    if (notice_) notice_(failure, attempt_, policy_.max_attempts, wait);
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    return true;
}

RetryPolicy retry_policy(int max_attempts) {
    RetryPolicy policy;
    policy.max_attempts = max_attempts;
    if (const char* text = std::getenv("VORLANE_RETRY_BASE_DELAY"); text != nullptr && *text != '\0') {
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        // Zero is accepted here and removes the back-off, though a wait asked for by the service
        // still applies.
        if (end != text && *end == '\0' && std::isfinite(seconds) && seconds >= 0)
            policy.base_delay_seconds = seconds;
    }
    return policy;
}

}  // namespace vorlane
