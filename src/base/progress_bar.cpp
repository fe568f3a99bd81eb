#include "base/progress_bar.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace vorlane {
namespace {

constexpr int BAR_WIDTH = 30;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

}  // namespace

// The bars on screen, in the order they started. The cursor stays at the end of the last one, so a
// single bar redraws with a carriage return alone.
struct LiveBars {
    std::mutex mutex;
    std::vector<const ProgressBar*> bars;
    size_t lines_on_screen = 0;

    static LiveBars& instance() {
        static LiveBars live;
        return live;
    }

    // Back to the start of the first bar's line, clearing everything below.
    void erase() {
        if (lines_on_screen == 0) return;
        std::string text;
        if (lines_on_screen > 1) text += "\033[" + std::to_string(lines_on_screen - 1) + "A";
        text += "\r\033[J";
        std::fputs(text.c_str(), stderr);
        lines_on_screen = 0;
    }

    void draw() {
        std::string text;
        if (lines_on_screen > 1) text += "\033[" + std::to_string(lines_on_screen - 1) + "A";
        for (size_t i = 0; i < bars.size(); ++i) {
            text += "\r" + bars[i]->line() + "\033[K";
            if (i + 1 < bars.size()) text += "\n";
        }
        if (bars.size() < lines_on_screen) text += "\033[J";
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        lines_on_screen = bars.size();
    }
};

ProgressBar::ProgressBar(std::string label, std::uint64_t total)
    : label_(std::move(label)), total_(total), enabled_(::isatty(STDERR_FILENO) == 1) {
    if (!enabled_) return;
    LiveBars& live = LiveBars::instance();
    const std::lock_guard lock(live.mutex);
    live.bars.push_back(this);
    last_draw_ = std::chrono::steady_clock::now();
    live.draw();
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::advance(std::uint64_t steps) { set(count() + steps); }

void ProgressBar::set(std::uint64_t count) {
    count_.store(count, std::memory_order_relaxed);
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_draw_ < REDRAW_INTERVAL && count < total_) return;
    last_draw_ = now;
    LiveBars& live = LiveBars::instance();
    const std::lock_guard lock(live.mutex);
    live.draw();
}

void ProgressBar::finish() {
    if (finished_) return;
    finished_ = true;
    if (!enabled_) return;
    LiveBars& live = LiveBars::instance();
    const std::lock_guard lock(live.mutex);
    live.erase();
    std::fputs((line() + "\n").c_str(), stderr);
    live.bars.erase(std::remove(live.bars.begin(), live.bars.end(), this), live.bars.end());
    if (!live.bars.empty()) live.draw();
    std::fflush(stderr);
}

std::string ProgressBar::line() const {
    const std::uint64_t count = this->count();
    const double fraction =
        total_ == 0 ? 1.0 : std::min(1.0, static_cast<double>(count) / static_cast<double>(total_));
    const int filled = static_cast<int>(fraction * BAR_WIDTH);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(BAR_WIDTH - filled), ' ');
    char counts[64];
    std::snprintf(counts, sizeof counts, ": %3d%%|", static_cast<int>(fraction * 100));
    return label_ + counts + bar + "| " + std::to_string(count) + "/" + std::to_string(total_);
}

void print_line(std::string_view text, bool error_stream) {
    LiveBars& live = LiveBars::instance();
    const std::lock_guard lock(live.mutex);
    const bool bars_shown = live.lines_on_screen > 0;
    if (bars_shown) {
        live.erase();
        std::fflush(stderr);
    }
    std::ostream& stream = error_stream ? std::cerr : std::cout;
    if (error_stream) std::cout << std::flush;
    stream << (std::string(text) + "\n") << std::flush;
    if (bars_shown) live.draw();
}

}  // namespace vorlane
