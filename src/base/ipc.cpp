/*
 * Turns an event into one line of JSON and writes it to a descriptor named by the environment. The
 * descriptor is looked up once and kept for the life of the process; -1 switches sending off.
 * Framing and writing run inside a callable handed to send_event, and a std::runtime_error from
 * either comes back as text instead of leaving the callable.
 */
#include "base/ipc.hpp"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <poll.h>
#include <unistd.h>

#include "base/console.hpp"

namespace vorlane::ipc {
namespace {

#ifdef _WIN32
constexpr bool WINDOWS_FRAMING = true;
#else
constexpr bool WINDOWS_FRAMING = false;
#endif

int read_channel_fd() {
    const char* text = std::getenv("NODE_CHANNEL_FD");
    if (text == nullptr) return -1;
    const std::string_view value(text);
    int fd = -1;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fd);
    // The whole text must be the number: "3x" leaves a character over and an empty value fails to
    // parse. -1 passes quietly as no channel, while -2 gets the warning.
    if (ec != std::errc{} || end != value.data() + value.size() || fd < -1) {
        // The parent always passes a number; anything else leaves the channel off rather than
        // writing events to a descriptor nobody named.
        print_line(
            "Warning, NODE_CHANNEL_FD is not a whole number (" + std::string(value) + "), no events will be sent.",
            true);
        return -1;
    }
    return fd;
}

void append_u64_le(std::string& out, std::uint64_t value) {
    // Lowest byte first, whatever the machine's own order: 258 gives 02 01 and six zero bytes.
    for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void write_all(int fd, const std::string& frame) {
    size_t written = 0;
    while (written < frame.size()) {
        const ssize_t n = ::write(fd, frame.data() + written, frame.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A parent may hand over a non-blocking descriptor: wait until it takes more.
                pollfd pending{fd, POLLOUT, 0};
                ::poll(&pending, 1, -1);
                continue;
            }
            throw std::system_error(errno, std::generic_category());
        }
        written += static_cast<size_t>(n);
    }
}

}  // namespace

int channel_fd() {
    static const int fd = read_channel_fd();
    return fd;
}

std::string frame_message(const Json& message, bool windows_framing) {
    std::string text = json_compact_text(message);
    text += windows_framing ? "\r\n" : "\n";
    if (!windows_framing) return text;
    std::string frame;
    frame.reserve(16 + text.size());
    append_u64_le(frame, 1);
    // The length counts the line separator too: {"a":1} is 7 bytes, so with "\r\n" the header says
    // 9.
    append_u64_le(frame, text.size());
    return frame + text;
}

void send(std::string_view type, const Json& payload) {
    const int fd = channel_fd();
    if (fd == -1) return;
    Json message = Json::object();
    message["type"] = std::string(type);
    message["payload"] = payload;
    // Sent in its place among the messages, and whole: the console writes one event or message at a time.
    send_event([fd, message = std::move(message)]() -> std::string {
        // An empty result means success. std::system_error derives from std::runtime_error, so one
        // catch covers a failed write and a message without JSON text.
        try {
            write_all(fd, frame_message(message, WINDOWS_FRAMING));
            return "";
        } catch (const std::runtime_error& error) {
            std::string rendering;
            try {
                // This can throw for the same reason as the framing, such as a payload nested too
                // deep.
                rendering = json_line_text(message);
            } catch (const std::runtime_error&) {
                rendering = "<unprintable message>";
            }
            return "IPC error for: " + rendering + "\nError: " + error.what() + "\n";
        }
    });
}

void send_error(std::string_view message) { send("error", Json{{"message", std::string(message)}}); }

}  // namespace vorlane::ipc
