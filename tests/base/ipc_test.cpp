/*
 * Checks the bytes that carry an event to a parent process and what happens when they cannot be
 * delivered. The framing test calls frame_message() directly. The channel tests set
 * NODE_CHANNEL_FD, send events and compare the pipe's bytes and the captured standard output. As
 * the descriptor is read once per process, ChannelCasesRunInFreshProcesses starts this same
 * program again for each case, with a variable that lifts the skip. Within a case the variable
 * must be set before the first ipc call.
 */
#include "base/ipc.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "support/run_program.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

using test::contains;

// Sets type before payload because frames are compared as text and Json writes keys in the order
// they were added.
Json error_event(const std::string& message) {
    Json event = Json::object();
    event["type"] = "error";
    event["payload"] = Json{{"message", message}};
    return event;
}

TEST(IpcTest, FramesWithALengthHeaderOnWindowsAndALineFeedElsewhere) {
    const std::string text = R"({"type":"error","payload":{"message":"x"}})";
    ASSERT_EQ(text.size(), 42u);
    // The explicit size 16 is needed: without it the string would end at the first zero byte. The
    // second number is 44 because it counts the 42 bytes of text plus CR LF, but not the header
    // itself.
    const std::string header{
        "\x01\0\0\0\0\0\0\0"
        "\x2c\0\0\0\0\0\0\0",
        16};  // 1, then 44
    EXPECT_EQ(ipc::frame_message(error_event("x"), true), header + text + "\r\n");
    EXPECT_EQ(ipc::frame_message(error_event("x"), false), text + "\n");

    // A length beyond one byte, and text outside ASCII escaped so the frame stays ASCII.
    const std::string long_message(300, 'a');
    const std::string long_frame = ipc::frame_message(error_event(long_message + "\xC3\xA9"), true);
    // 42 - 1 takes off the "x", so the sum is 349, or 0x15D: the low byte 0x5D comes first and
    // 0x01 second. A length kept in one byte would fail here.
    const std::size_t length = 42 - 1 + 300 + 6 + 2;  // the message text, its \u00e9, CR LF
    EXPECT_EQ(long_frame.substr(8, 8),
              std::string({static_cast<char>(length & 0xFF), static_cast<char>(length >> 8), 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(long_frame.size(), 16 + length);
    EXPECT_TRUE(long_frame.ends_with(long_message + "\\u00e9\"}}\r\n"));
}

// --- The channel descriptor is read once per process, so each case below runs in a fresh run of this
// --- test program started by ChannelCasesRunInFreshProcesses; run any other way, they skip.

constexpr const char* CASE_RUN_VARIABLE = "VORLANE_IPC_CASE_RUN";

// GTEST_SKIP returns from the function it stands in, so this must be used directly in the test
// body, before anything touches the channel.
#define SKIP_UNLESS_OWN_PROCESS()                  \
    if (std::getenv(CASE_RUN_VARIABLE) == nullptr) \
    GTEST_SKIP() << "runs in its own process, started by IpcTest.ChannelCasesRunInFreshProcesses"

// Standard output of the code between construction and finish(), through a temporary file.
class StdoutCapture {
public:
    // Flushes first, so that text buffered before the capture still goes to the real output.
    // Descriptor 1 itself is then replaced, which catches both std::cout and stdio.
    StdoutCapture() {
        std::cout.flush();
        std::fflush(stdout);
        file_ = std::tmpfile();
        saved_ = ::dup(1);
        ::dup2(::fileno(file_), 1);
    }
    // Call it exactly once: it gives descriptor 1 back and closes both the saved copy and the
    // file. The flush must come before the switch back, or buffered text would land in the real
    // output and be absent from the result.
    std::string finish() {
        std::cout.flush();
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
        std::string out;
        // Descriptor 1 was a duplicate of the file's own and shared its position, which now stands
        // after the captured text.
        std::rewind(file_);
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) out += static_cast<char>(c);
        std::fclose(file_);
        return out;
    }

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

// Takes what the pipe holds now. The write end is still open in this process, so a blocking read
// would wait forever once the pipe is empty; with O_NONBLOCK it returns -1 and the loop ends.
std::string drain(int fd) {
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
}

// A descriptor number that was open a moment ago and is closed now.
int closed_descriptor() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    ::close(fds[1]);
    return fds[1];
}

// The parent runs this with the variable unset, "-1", "abc" and empty; all four must read as no
// channel.
TEST(IpcChannelCase, DisabledChannelWritesNothing) {
    SKIP_UNLESS_OWN_PROCESS();
    StdoutCapture capture;
    ipc::send("user_process", Json{{"image", "/a.jpg"}, {"status", "success"}, {"description", Json::object()}});
    print_error("something failed");
    // Comparing the whole output shows that neither the user_process event nor a failure report
    // was printed, just the text of print_error().
    EXPECT_EQ(capture.finish(), "something failed\n");
    EXPECT_EQ(ipc::channel_fd(), -1);
}

TEST(IpcChannelCase, PipeChannelGetsOneLinePerEvent) {
    SKIP_UNLESS_OWN_PROCESS();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::setenv("NODE_CHANNEL_FD", std::to_string(fds[1]).c_str(), 1);
    StdoutCapture capture;
    ipc::send("user_process",
              Json{{"image", "/photos/caf\xC3\xA9.jpg"}, {"status", "failed"}, {"description", Json::object()}});
    print_error("x");
    EXPECT_EQ(capture.finish(), "x\n");
    // The second line comes from print_error(), which both prints its message and sends it as an
    // error event. The line feed is the sole separator between events, so the text must hold none
    // of its own.
    EXPECT_EQ(drain(fds[0]),
              "{\"type\":\"user_process\",\"payload\":{\"image\":\"/photos/caf\\u00e9.jpg\",\"status\":\"failed\","
              "\"description\":{}}}\n"
              "{\"type\":\"error\",\"payload\":{\"message\":\"x\"}}\n");
}

// Each lost event prints the two lines; the call returns and the next event tries again.
void expect_two_reported_failures(const std::string& out, const std::string& error) {
    // The report shows the event with spaces after colons and commas, unlike the compact text that
    // goes over the channel.
    const std::string first =
        "IPC error for: {\"type\": \"error\", \"payload\": {\"message\": \"first\"}}\nError: ";
    const std::string second =
        "IPC error for: {\"type\": \"error\", \"payload\": {\"message\": \"second\"}}\nError: ";
    EXPECT_TRUE(out.starts_with(first + error + "\n")) << out;
    // The leading line feed makes the second report start on a line of its own. Other text may
    // stand between the two reports, as just the start of the first is fixed.
    EXPECT_TRUE(contains(out, "\n" + second + error + "\n")) << out;
}

TEST(IpcChannelCase, ClosedDescriptorReportsEveryLostEvent) {
    SKIP_UNLESS_OWN_PROCESS();
    StdoutCapture capture;  // opens its file first, so the closed number stays closed
    ::setenv("NODE_CHANNEL_FD", std::to_string(closed_descriptor()).c_str(), 1);
    // send_error() is used in place of print_error(), which would add its own message to the
    // output being checked.
    ipc::send_error("first");
    ipc::send_error("second");
    expect_two_reported_failures(capture.finish(), "Bad file descriptor");
}

TEST(IpcChannelCase, PipeWithoutReaderReportsEveryLostEvent) {
    SKIP_UNLESS_OWN_PROCESS();
    // With the default action the first write to a pipe without a reader would end the process;
    // ignored, the write fails with "Broken pipe" and can be reported.
    std::signal(SIGPIPE, SIG_IGN);  // as the program does at start
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    ::setenv("NODE_CHANNEL_FD", std::to_string(fds[1]).c_str(), 1);
    StdoutCapture capture;
    ipc::send_error("first");
    ipc::send_error("second");
    expect_two_reported_failures(capture.finish(), "Broken pipe");
}

TEST(IpcTest, ChannelCasesRunInFreshProcesses) {
    char self[4096];
    // readlink() does not end the path with a zero byte, so the returned length is what bounds the
    // string.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    const std::string program(self, static_cast<size_t>(length));
    const struct {
        const char* test;
        std::optional<std::string> channel;  // NODE_CHANNEL_FD as the parent passes it
    } cases[] = {
        {"DisabledChannelWritesNothing", std::nullopt},
        {"DisabledChannelWritesNothing", "-1"},
        {"DisabledChannelWritesNothing", "abc"},
        {"DisabledChannelWritesNothing", ""},
        {"PipeChannelGetsOneLinePerEvent", std::nullopt},
        {"ClosedDescriptorReportsEveryLostEvent", std::nullopt},
        {"PipeWithoutReaderReportsEveryLostEvent", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.test) + " with NODE_CHANNEL_FD " + c.channel.value_or("unset"));
        test::RunOptions options;
        options.env = {{CASE_RUN_VARIABLE, "1"}, {"NODE_CHANNEL_FD", c.channel}};
        // The filter names one IpcChannelCase test, so the child never reaches this test and
        // cannot start further children.
        const test::ProgramResult result =
            test::run_program({program, std::string("--gtest_filter=IpcChannelCase.") + c.test}, options);
        EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
        // Exit status 0 is not enough: a skipped test, or a filter that matches nothing, also
        // exits with 0 but reports 0 passed tests.
        EXPECT_TRUE(contains(result.out, "[  PASSED  ] 1 test.")) << result.out;
    }
}

}  // namespace
}  // namespace vorlane
