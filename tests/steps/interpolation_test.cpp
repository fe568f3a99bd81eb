/*
 * Checks two pure helpers of the interpolation step: one turns times into texts, the other derives
 * the name of the output file.
 */
#include "steps/interpolation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlane {
namespace {

TEST(InterpolationStepTest, TimesAsTextsOrAsWholeMillisecondsSince1970) {
    // The first time is 1600000000 s plus 500999 microseconds, the second lies 500 microseconds
    // before 1970. Milliseconds are cut towards zero, giving 1600000000500 and 0, not 501 at the
    // end or -1.
    const std::vector<DateTime> times = {DateTime(2020, 9, 13, 12, 26, 40, 500999),
                                         DateTime(1969, 12, 31, 23, 59, 59, 999500)};
    EXPECT_EQ(format_datetime(times, true, ""), (std::vector<std::string>{"1600000000500", "0"}));
    EXPECT_EQ(format_datetime(times, false, "%Y-%m-%dT%H:%M:%S.%fZ"),
              (std::vector<std::string>{"2020-09-13T12:26:40.500999Z", "1969-12-31T23:59:59.999500Z"}));
}

// Only a dot inside the file name, and not at its start, begins an extension: my.data loses .data,
// while /d.x/notes_jpg and .hidden stay whole.
TEST(InterpolationStepTest, ProcessedFilesGoBesideTheInputWithASuffix) {
    const struct {
        const char* path;
        const char* extension;
        const char* processed;
    } cases[] = {
        {"/d/data.csv", ".csv", "/d/data_processed.csv"},   {"/d/my.data", ".csv", "/d/my_processed.csv"},
        {"/d/times", ".csv", "/d/times_processed.csv"},     {"/d.x/IMG_1.jpg", ".jpg", "/d.x/IMG_1_processed.jpg"},
        {"/d.x/notes_jpg", "", "/d.x/notes_jpg_processed"}, {"/d/.hidden", ".csv", "/d/.hidden_processed.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(processed_file_path(c.path, c.extension), c.processed);
    }
}

}  // namespace
}  // namespace vorlane
