#include "base/ordered_executor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/console.hpp"
#include "support/stdout_capture.hpp"

namespace vorlane {
namespace {

// Items end in an order of their own: each even item on a helper thread waits until the item after it
// is over, so what they say comes out of order unless it is held. (The calling thread gives the turns,
// so its items do not wait.)
TEST(OrderedExecutorTest, WhatItemsSayComesOutInTheirOrderBeforeTheirTurn) {
    constexpr std::size_t COUNT = 40;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> over(COUNT, false);
    const std::thread::id caller = std::this_thread::get_id();
    test::capture_stdout();
    test::capture_stderr();
    run_in_order(
        COUNT,
        [&](std::size_t i) {
            if (i % 2 == 0 && std::this_thread::get_id() != caller) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return over[i + 1]; });
            }
            print_line("item " + std::to_string(i));
            print_line("  more of item " + std::to_string(i), true);
            const std::lock_guard lock(mutex);
            over[i] = true;
            changed.notify_all();
        },
        [&](std::size_t i) { print_line("turn " + std::to_string(i)); }, 4, 8);
    const std::string err = test::captured_stderr();
    const std::string out = test::captured_stdout();
    std::string expected;
    std::string expected_err;
    for (std::size_t i = 0; i < COUNT; ++i) {
        expected += "item " + std::to_string(i) + "\nturn " + std::to_string(i) + "\n";
        expected_err += "  more of item " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(out, expected);
    EXPECT_EQ(err, expected_err);
}

// A block held by the caller takes the items' blocks in order too, and a stop keeps the blocks up to the
// item that stopped.
TEST(OrderedExecutorTest, AnItemThatThrowsEndsTheRunAfterItsOwnBlock) {
    for (const unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        std::vector<std::size_t> turns;
        std::atomic<int> late_starts = 0;
        test::capture_stdout();
        Said said;
        {
            const SpeakTo into(&said);
            EXPECT_THROW(run_in_order(
                             100,
                             [&](std::size_t i) {
                                 if (i > 30) ++late_starts;
                                 print_line(std::to_string(i));
                                 if (i == 5) throw std::runtime_error("stop");
                             },
                             [&](std::size_t i) { turns.push_back(i); }, threads, 4),
                         std::runtime_error);
        }
        EXPECT_EQ(test::captured_stdout(), "");
        test::capture_stdout();
        said.release();
        EXPECT_EQ(test::captured_stdout(), "0\n1\n2\n3\n4\n5\n");
        EXPECT_EQ(turns, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
        // The window keeps the items far ahead from starting.
        EXPECT_EQ(late_starts, 0);
    }
}

TEST(OrderedExecutorTest, OneThreadAlternatesWorkAndTurn) {
    std::vector<std::string> calls;
    run_in_order(
        3, [&](std::size_t i) { calls.push_back("work " + std::to_string(i)); },
        [&](std::size_t i) { calls.push_back("turn " + std::to_string(i)); }, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"work 0", "turn 0", "work 1", "turn 1", "work 2", "turn 2"}));
}

}  // namespace
}  // namespace vorlane
