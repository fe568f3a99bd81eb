/*
 * Keeps a count that several threads can move and turns it into one line of text for the terminal.
 * The constructor hands an enabled bar to show_bar, advance and set update the count and let
 * redraw decide whether a new drawing is due, and finish passes the bar to end_bar. line() reads
 * the count, clock and terminal width at the time it is called. progress_line does the layout from
 * its arguments alone, so equal inputs give equal text.
 */
#include "base/progress_bar.hpp"

#include <algorithm>
#include <cstdio>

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
    // 3725 seconds give "1:02:05" and 65 seconds give "01:05".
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

ProgressBar::ProgressBar(std::string label, std::uint64_t total, ProgressUnit unit)
    : label_(std::move(label)),
      total_(total),
      unit_(unit),
      start_(std::chrono::steady_clock::now()),
      enabled_(bars_drawn()) {
    // A bar that is not drawn still counts, so count() stays right.
    if (!enabled_) return;
    last_draw_ = std::chrono::steady_clock::now().time_since_epoch().count();
    // Comes last, when every member is set, since threads drawing other bars may call line() from
    // here on.
    show_bar(*this);
}

// The bar is ended while label_ and the line() override still exist; in the base class destructor
// both would be gone.
ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::advance(std::uint64_t steps) {
    // fetch_add returns the count before the addition, so steps is added again to get the value
    // this call reached. The call that reaches the total therefore sees it, whatever other threads
    // do.
    redraw(count_.fetch_add(steps, std::memory_order_relaxed) + steps);
}

void ProgressBar::set(std::uint64_t count) {
    count_.store(count, std::memory_order_relaxed);
    redraw(count);
}

void ProgressBar::redraw(std::uint64_t count) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // The interval is converted to the steady clock's own ticks to match last_draw_. A count at or
    // past total_ skips the wait, so the completed state is drawn however recent the last drawing
    // is.
    if (now - last_draw_.load() < std::chrono::steady_clock::duration(REDRAW_INTERVAL).count() && count < total_)
        return;
    last_draw_ = now;
    redraw_bars();
}

void ProgressBar::finish() {
    // Lets the destructor call finish again after an explicit call without ending the bar twice.
    if (finished_) return;
    finished_ = true;
    if (!enabled_) return;
    end_bar(*this);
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
    // The cast cuts the fraction off, so 199 of 200 shows 99%, not 100%.
    std::snprintf(percent, sizeof percent, ": %3d%%|", static_cast<int>(fraction * 100));

    const bool bytes = unit == ProgressUnit::bytes;
    const double done = bytes ? static_cast<double>(count) / BYTES_PER_MB : static_cast<double>(count);
    const double rate = elapsed_seconds > 0 ? done / elapsed_seconds : 0.0;
    std::string left = "?";
    // Handled first so that total - count below cannot wrap around. Otherwise the time left scales
    // the elapsed time: 25 of 100 after 10 seconds gives 10 * 75 / 25 = 30 seconds.
    if (count >= total)
        left = clock_text(0);
    else if (count > 0 && elapsed_seconds > 0)
        left = clock_text(elapsed_seconds * static_cast<double>(total - count) / static_cast<double>(count));
    const std::string counts = bytes ? mb_text(count) + "/" + mb_text(total) + " MB"
                                     : std::to_string(count) + "/" + std::to_string(total);
    const std::string tail = "| " + counts + " [" + clock_text(elapsed_seconds) + "<" + left + ", " +
                             (rate > 0 ? rate_text(rate) : "?") + (bytes ? " MB/s]" : " images/s]");

    const std::string head = std::string(label) + percent;
    // The widest the bar gets. With 80 columns and 60 characters of head and tail, 80 - 1 - 60
    // leaves 19 for it.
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

}  // namespace vorlane
