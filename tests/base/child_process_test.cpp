/*
 * Runs real programs through run_child and checks what comes back: arguments, separated outputs,
 * exit status and the error for a program that cannot start. Most cases are short sh scripts, and
 * the descriptor case looks under /proc/self/fd.
 */
#include "base/child_process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "support/text_search.hpp"

namespace vorlane {
namespace {

TEST(ChildProcessTest, ArgumentsReachTheProgramAsTheyAreAndBothOutputsAreKeptApart) {
    // The "sh" after the script becomes $0, so "$@" starts at "$HOME". printf repeats its format
    // for each argument, and the empty last one accounts for the second "|" at the end.
    const ChildResult result =
        run_child({"sh", "-c", "printf '%s|' \"$@\"; echo oops >&2; exit 3", "sh", "$HOME", "*", "a b", "-y", ""});
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.out, "$HOME|*|a b|-y||");
    EXPECT_EQ(result.err, "oops\n");
}

TEST(ChildProcessTest, AChattyChildNeverStallsOnEitherPipe) {
    // Far more than a pipe holds, on both outputs, interleaved.
    const ChildResult result = run_child(
        {"sh", "-c",
         "i=0; while [ $i -lt 2000 ]; do echo "
         "0123456789012345678901234567890123456789012345678901234567890123456789; echo "
         "0123456789012345678901234567890123456789012345678901234567890123456789 >&2; i=$((i+1)); done"});
    EXPECT_EQ(result.exit_status, 0);
    // Each echo writes 70 digits and a line end, so 2000 rounds make 142000 bytes per output. A
    // parent that read one pipe to its end before the other would leave the child blocked on the
    // full one.
    EXPECT_EQ(result.out.size(), 2000u * 71);
    EXPECT_EQ(result.err.size(), 2000u * 71);
}

TEST(ChildProcessTest, DiscardedOutputsAndTheNullInput) {
    const ChildResult result =
        run_child({"sh", "-c", "cat; echo out; echo err >&2"}, ChildOutput::discard, ChildOutput::capture);
    EXPECT_EQ(result.exit_status, 0);  // cat ends at once: its input is the null device
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "err\n");
}

TEST(ChildProcessTest, SignalEndsShowAsStatusAboveOneHundredTwentyEight) {
    // $$ is the shell's own process number, so the shell itself dies of signal 9 and the status is
    // 137.
    EXPECT_EQ(run_child({"sh", "-c", "kill -9 $$"}).exit_status, 128 + 9);
}

TEST(ChildProcessTest, AProgramThatIsNotThereCannotBeStarted) {
    try {
        run_child({"vorlane-no-such-program", "-h"});
        FAIL() << "started";
    } catch (const ProgramNotFound& error) {
        EXPECT_EQ(error.program(), "vorlane-no-such-program");
        EXPECT_TRUE(test::contains(error.what(), "No such file or directory")) << error.what();
    }
}

TEST(ChildProcessTest, InheritedDescriptorsStayOutOfTheChild) {
    // Like the event channel: a descriptor this process was given without close-on-exec.
    const int fd = ::open("/dev/null", O_RDONLY);
    // Descriptors 0 to 2 are the standard streams, which the child has in any case.
    ASSERT_GE(fd, 3);
    const ChildResult result =
        run_child({"sh", "-c", "[ -e /proc/self/fd/" + std::to_string(fd) + " ] && echo open"});
    ::close(fd);
    EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace vorlane
