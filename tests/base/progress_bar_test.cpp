/*
 * Checks the complete text of a progress line for given counts, time, unit and terminal width;
 * time is passed in, so no clock is involved.
 */
#include "base/progress_bar.hpp"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

// In the second case 25 images in 10 s make 2.50 per second, so the 75 left need 30 s. A quarter
// of 30 cells is 7.5, drawn as 7. A count past the total stays at 100% with no time left.
TEST(ProgressBarTest, LineShowsElapsedTimeTimeLeftAndRate) {
    const struct {
        std::uint64_t count, total;
        double seconds;
        ProgressUnit unit;
        // 0 sets no limit. With 57 the bar shrinks to 8 cells and the line has 56 characters; with
        // 30 the bar is gone and the text is cut at 29.
        int columns;
        std::string line;
    } cases[] = {
        {0, 100, 0.0, ProgressUnit::images, 0,
         "Work:   0%|                              | 0/100 [00:00<?, ? images/s]"},
        {25, 100, 10.0, ProgressUnit::images, 0,
         "Work:  25%|#######                       | 25/100 [00:10<00:30, 2.50 images/s]"},
        {4000, 8000, 3725.0, ProgressUnit::images, 0,
         "Work:  50%|###############               | 4000/8000 [1:02:05<1:02:05, 1.07 images/s]"},
        {150, 100, 2.0, ProgressUnit::images, 0,
         "Work: 100%|##############################| 150/100 [00:02<00:00, 75.0 images/s]"},
        {0, 0, 0.5, ProgressUnit::images, 0,
         "Work: 100%|##############################| 0/0 [00:00<00:00, ? images/s]"},
        {12'500'000, 50'000'000, 5.0, ProgressUnit::bytes, 0,
         "Work:  25%|#######                       | 12.5/50.0 MB [00:05<00:15, 2.50 MB/s]"},
        // A narrow terminal narrows the bar, then cuts the line, never reaching the last column.
        {25, 100, 10.0, ProgressUnit::images, 57, "Work:  25%|##      | 25/100 [00:10<00:30, 2.50 images/s]"},
        {25, 100, 10.0, ProgressUnit::images, 30, "Work:  25%|| 25/100 [00:10<00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(progress_line("Work", c.count, c.total, c.seconds, c.unit, c.columns), c.line);
    }
}

}  // namespace
}  // namespace vorlane
