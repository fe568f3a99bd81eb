#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vorlane {

// A console progress bar on standard error ("Label: 45%|####      | 45/100"), so it never mixes with
// the messages on standard output. It draws only when standard error is a terminal and redraws at most
// a few times a second, so a long loop costs no extra writes.
class ProgressBar {
public:
    ProgressBar(std::string label, std::uint64_t total);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void advance(std::uint64_t steps = 1);
    // Draws the final state and ends the line; called by the destructor when not called before.
    void finish();

    std::uint64_t count() const { return count_; }

private:
    void draw();

    std::string label_;
    std::uint64_t total_;
    std::uint64_t count_ = 0;
    bool enabled_;
    bool finished_ = false;
    std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace vorlane
