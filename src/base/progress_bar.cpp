#include "base/progress_bar.hpp"

#include <cstdio>

#include <unistd.h>

namespace vorlane {
namespace {

constexpr int BAR_WIDTH = 30;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

}  // namespace

ProgressBar::ProgressBar(std::string label, std::uint64_t total)
    : label_(std::move(label)), total_(total), enabled_(::isatty(STDERR_FILENO) == 1) {
    if (enabled_) draw();
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::advance(std::uint64_t steps) {
    count_ += steps;
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_draw_ >= REDRAW_INTERVAL || count_ >= total_) draw();
}

void ProgressBar::finish() {
    if (finished_) return;
    finished_ = true;
    if (!enabled_) return;
    draw();
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void ProgressBar::draw() {
    last_draw_ = std::chrono::steady_clock::now();
    const double fraction =
        total_ == 0 ? 1.0 : std::min(1.0, static_cast<double>(count_) / static_cast<double>(total_));
    const int filled = static_cast<int>(fraction * BAR_WIDTH);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(BAR_WIDTH - filled), ' ');
    std::fprintf(stderr, "\r%s: %3d%%|%s| %llu/%llu", label_.c_str(), static_cast<int>(fraction * 100),
                 bar.c_str(), static_cast<unsigned long long>(count_), static_cast<unsigned long long>(total_));
    std::fflush(stderr);
}

}  // namespace vorlane
