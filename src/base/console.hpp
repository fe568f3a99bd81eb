// base/: what every layer uses: errors, console output, files, JSON, CSV, numbers, text, dates, processes.
#pragma once

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// Everything the program writes to standard output, standard error and the event channel goes through
// here. A thread speaks either to the console or, while a Said is held up for it (SpeakTo), into that
// Said, which is said again later as one block: that is how work done on several threads is reported in
// the order a run of one item at a time gives.

enum class Stream { out, err };

// Sends one event; returns a message for standard output when the event could not be sent, else "".
using EventDelivery = std::function<std::string()>;

// What was said and not yet written, in the order it was said.
class Said {
public:
    void text(Stream stream, std::string_view text);
    void event(EventDelivery deliver);
    bool empty() const { return pieces_.empty(); }
    // Says it all again, in order, where the calling thread speaks now; leaves this empty.
    void release();

private:
    struct Piece {
        Stream stream = Stream::out;
        std::string text;
        EventDelivery deliver;  // set for an event
    };
    std::vector<Piece> pieces_;
};

// While alive, the calling thread speaks into `said`, or to the console when it is null.
class SpeakTo {
public:
    explicit SpeakTo(Said* said);
    ~SpeakTo();
    SpeakTo(const SpeakTo&) = delete;
    SpeakTo& operator=(const SpeakTo&) = delete;

private:
    Said* previous_;
};

// Where the calling thread speaks now: a Said, or null for the console.
Said* current_voice();

// Writes text as it is (a prompt, several lines) where the calling thread speaks.
void print_text(std::string_view text, Stream stream = Stream::out);
// One message line: the text and a line break, as one write.
void print_line(std::string_view text, bool error_stream = false);
// Sends an event where the calling thread speaks, in its place among the messages.
void send_event(EventDelivery deliver);

// One message line on standard output, built with <<: `Message() << "Running " << count << " images";`
// is printed whole when the statement ends (not at all when it ends by an exception).
class Message {
public:
    Message() = default;
    ~Message();
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    template <typename T>
    Message& operator<<(const T& value) {
        line_ << value;
        return *this;
    }

private:
    std::ostringstream line_;
    int exceptions_ = std::uncaught_exceptions();
};

// A progress bar's place on the terminal: bars shown are redrawn below each message written there.
class BarView {
public:
    virtual ~BarView() = default;
    virtual std::string line() const = 0;
};

// Whether standard error is a terminal, so that bars are drawn.
bool bars_drawn();
// Adds a bar below the others, draws it.
void show_bar(const BarView& bar);
// Redraws the bars.
void redraw_bars();
// Leaves the bar's last line above the bars still shown.
void end_bar(const BarView& bar);

}  // namespace vorlane
