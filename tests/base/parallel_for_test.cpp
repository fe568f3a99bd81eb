/*
 * Checks that parallel_for() calls each index once, really overlaps its calls, and reports
 * failures in a predictable way.
 */
#include "base/parallel_for.hpp"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vorlane {
namespace {

TEST(ParallelForTest, CallsEveryIndexOnce) {
    for (const std::size_t count : {0u, 1u, 7u, 1000u}) {
        for (const unsigned threads : {0u, 1u, 2u, 16u}) {
            SCOPED_TRACE(std::to_string(count) + " items on " + std::to_string(threads) + " threads");
            // Atomic counters, because the calls may come from several threads; a double call
            // would show as 2.
            std::vector<std::atomic<int>> calls(count);
            parallel_for(count, threads, [&](std::size_t i) { ++calls[i]; });
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << i;
        }
    }
}

// Two calls that each wait for the other finish only when they run at the same time.
TEST(ParallelForTest, RunsCallsSideBySide) {
    std::atomic<int> started = 0;
    std::atomic<bool> both_seen = true;
    parallel_for(2, 2, [&](std::size_t) {
        ++started;
        // The deadline turns a serial run into a failed check: the first call would otherwise wait
        // forever for a second that cannot start.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
        if (started < 2) both_seen = false;
    });
    EXPECT_TRUE(both_seen);
}

// The threads may hit 30, 55 and 80 in any order, so the failure must be chosen by index, not by
// time, for the same input to give the same error.
TEST(ParallelForTest, ThrowsTheFailureOfTheLowestIndexAfterEveryCall) {
    std::atomic<int> calls = 0;
    try {
        parallel_for(100, 4, [&](std::size_t i) {
            ++calls;
            if (i == 80 || i == 30 || i == 55) throw std::runtime_error("item " + std::to_string(i));
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "item 30");
    }
    // A failure does not stop the remaining items.
    EXPECT_EQ(calls.load(), 100);
}

}  // namespace
}  // namespace vorlane
