#include "base/console.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>

#include <unistd.h>

namespace vorlane {
namespace {

thread_local Said* voice = nullptr;

// The console: the streams and the bars on the terminal, shared by every thread. The bars are shown in
// the order they started, the cursor at the end of the last one, so that a single bar redraws with a
// carriage return alone.
struct Console {
    std::mutex mutex;
    std::vector<const BarView*> bars;
    size_t lines_on_screen = 0;

    static Console& instance() {
        static Console console;
        return console;
    }

    // Back to the start of the first bar's line, clearing everything below.
    void erase_bars() {
        if (lines_on_screen == 0) return;
        std::string text;
        if (lines_on_screen > 1) text += "\033[" + std::to_string(lines_on_screen - 1) + "A";
        text += "\r\033[J";
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        lines_on_screen = 0;
    }

    void draw_bars() {
        if (bars.empty() && lines_on_screen == 0) return;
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

    // Writes on a line of its own: the bars step aside and come back below the text.
    void write(Stream stream, const std::string& text) {
        const bool bars_shown = lines_on_screen > 0;
        erase_bars();
        if (stream == Stream::err) {
            std::cout << std::flush;
            std::cerr << text << std::flush;
        } else {
            std::cout << text << std::flush;
        }
        if (bars_shown) draw_bars();
    }
};

void say(Stream stream, std::string_view text) {
    if (voice != nullptr) {
        voice->text(stream, text);
        return;
    }
    Console& console = Console::instance();
    const std::lock_guard lock(console.mutex);
    console.write(stream, std::string(text));
}

}  // namespace

void Said::text(Stream stream, std::string_view text) {
    // Pieces of one stream in a row are one piece: a block is written with few writes.
    if (!pieces_.empty() && !pieces_.back().deliver && pieces_.back().stream == stream) {
        pieces_.back().text += text;
        return;
    }
    pieces_.push_back({stream, std::string(text), nullptr});
}

void Said::event(EventDelivery deliver) { pieces_.push_back({Stream::out, std::string(), std::move(deliver)}); }

void Said::release() {
    std::vector<Piece> pieces = std::move(pieces_);
    pieces_.clear();
    for (Piece& piece : pieces) {
        if (piece.deliver)
            send_event(std::move(piece.deliver));
        else
            say(piece.stream, piece.text);
    }
}

SpeakTo::SpeakTo(Said* said) : previous_(voice) { voice = said; }

SpeakTo::~SpeakTo() { voice = previous_; }

Said* current_voice() { return voice; }

void print_text(std::string_view text, Stream stream) { say(stream, text); }

void print_line(std::string_view text, bool error_stream) {
    say(error_stream ? Stream::err : Stream::out, std::string(text) + "\n");
}

void send_event(EventDelivery deliver) {
    if (voice != nullptr) {
        voice->event(std::move(deliver));
        return;
    }
    Console& console = Console::instance();
    const std::lock_guard lock(console.mutex);
    const std::string failure = deliver();
    if (!failure.empty()) console.write(Stream::out, failure);
}

Message::~Message() {
    if (std::uncaught_exceptions() > exceptions_) return;
    print_line(line_.str());
}

bool bars_drawn() { return ::isatty(STDERR_FILENO) == 1; }

void show_bar(const BarView& bar) {
    Console& console = Console::instance();
    const std::lock_guard lock(console.mutex);
    console.bars.push_back(&bar);
    console.draw_bars();
}

void redraw_bars() {
    Console& console = Console::instance();
    const std::lock_guard lock(console.mutex);
    console.draw_bars();
}

void end_bar(const BarView& bar) {
    Console& console = Console::instance();
    const std::lock_guard lock(console.mutex);
    console.erase_bars();
    std::fputs((bar.line() + "\n").c_str(), stderr);
    console.bars.erase(std::remove(console.bars.begin(), console.bars.end(), &bar), console.bars.end());
    console.draw_bars();
}

}  // namespace vorlane
