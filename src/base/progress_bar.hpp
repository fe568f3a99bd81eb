#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/console.hpp"

namespace vorlane {

// What a bar counts: images, shown with a rate in images a second, or bytes, shown in MB (10^6 bytes)
// with a rate in MB a second.
enum class ProgressUnit { images, bytes };

// A console progress bar on standard error ("Label: 45%|####      | 45/100 [00:12<00:15, 3.70 images/s]":
// elapsed time, time left at the average rate so far, that rate), so it never mixes with the messages on
// standard output. It draws only when standard error is a terminal and redraws at most a few times a
// second, so a long loop costs no extra writes. Bars of several threads share the bottom lines of the
// terminal, one line each; a finished bar leaves its last state above them, and a message written
// meanwhile appears above the bars.
class ProgressBar : public BarView {
public:
    ProgressBar(std::string label, std::uint64_t total, ProgressUnit unit = ProgressUnit::images);
    ~ProgressBar() override;
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Safe to call from several threads at once.
    void advance(std::uint64_t steps = 1);
    // Moves the count back or forth to `count`.
    void set(std::uint64_t count);
    // Draws the final state and ends the line; called by the destructor when not called before.
    void finish();

    std::uint64_t count() const { return count_.load(std::memory_order_relaxed); }
    std::string line() const override;

private:
    // Draws the bar with `count` when the last drawing is old enough, or when the count is complete.
    void redraw(std::uint64_t count);

    std::string label_;
    std::uint64_t total_;
    ProgressUnit unit_;
    std::chrono::steady_clock::time_point start_;
    std::atomic<std::uint64_t> count_ = 0;  // read by the threads that draw the other bars
    bool enabled_;
    bool finished_ = false;
    std::atomic<std::chrono::steady_clock::rep> last_draw_ = 0;  // a time point's ticks
};

// The text of a bar's line; with `columns` (the terminal's width, 0 when unknown) the bar narrows so that
// the line fits, and a line that cannot fit is cut short, since a wrapped line would break the redraw.
std::string progress_line(std::string_view label, std::uint64_t count, std::uint64_t total, double elapsed_seconds,
                          ProgressUnit unit, int columns = 0);

}  // namespace vorlane
