#include "base/progress_bar.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

namespace vorlane {
namespace {

constexpr int BAR_WIDTH = 30;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);
constexpr double BYTES_PER_MB = 1e6;

// "MM:SS", or "H:MM:SS" from an hour on.
std::string clock_text(double seconds) {
    const auto whole = static_cast<long long>(std::max(0.0, seconds));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    return text;
}

// Three significant digits for small rates, whole numbers for large ones.
std::string rate_text(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, rate < 10 ? "%.2f" : rate < 100 ? "%.1f" : "%.0f", rate);
    return text;
}

std::string mb_text(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / BYTES_PER_MB);
    return text;
}

// The terminal's width in columns, 0 when unknown.
int terminal_columns() {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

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

ProgressBar::ProgressBar(std::string label, std::uint64_t total, ProgressUnit unit)
    : label_(std::move(label)),
      total_(total),
      unit_(unit),
      start_(std::chrono::steady_clock::now()),
      enabled_(::isatty(STDERR_FILENO) == 1) {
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
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    return progress_line(label_, count(), total_, elapsed.count(), unit_, terminal_columns());
}

std::string progress_line(std::string_view label, std::uint64_t count, std::uint64_t total, double elapsed_seconds,
                          ProgressUnit unit, int columns) {
    const double fraction =
        total == 0 ? 1.0 : std::min(1.0, static_cast<double>(count) / static_cast<double>(total));
    char percent[16];
    std::snprintf(percent, sizeof percent, ": %3d%%|", static_cast<int>(fraction * 100));

    const bool bytes = unit == ProgressUnit::bytes;
    const double done = bytes ? static_cast<double>(count) / BYTES_PER_MB : static_cast<double>(count);
    const double rate = elapsed_seconds > 0 ? done / elapsed_seconds : 0.0;
    std::string left = "?";
    if (count >= total)
        left = clock_text(0);
    else if (count > 0 && elapsed_seconds > 0)
        left = clock_text(elapsed_seconds * static_cast<double>(total - count) / static_cast<double>(count));
    const std::string counts = bytes ? mb_text(count) + "/" + mb_text(total) + " MB"
                                     : std::to_string(count) + "/" + std::to_string(total);
    const std::string tail = "| " + counts + " [" + clock_text(elapsed_seconds) + "<" + left + ", " +
                             (rate > 0 ? rate_text(rate) : "?") + (bytes ? " MB/s]" : " images/s]");

    const std::string head = std::string(label) + percent;
    int width = BAR_WIDTH;
    // Keep the last column free: a line that reaches it wraps on some terminals.
    if (columns > 0) width = std::clamp(columns - 1 - static_cast<int>(head.size() + tail.size()), 0, BAR_WIDTH);
    const int filled = static_cast<int>(fraction * width);
    std::string line = head + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(width - filled), ' ') + tail;
    if (columns > 0 && line.size() > static_cast<size_t>(columns - 1))
        line.resize(static_cast<size_t>(columns - 1));
    return line;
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
