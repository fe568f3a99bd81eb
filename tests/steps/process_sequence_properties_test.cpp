#include "steps/process_sequence_properties.hpp"

#include <gtest/gtest.h>

#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

// The batch commands pass the angle as the whole number 5, extract_sequence_data as 5.0 (tested end to end).
TEST(ProcessSequencePropertiesTest, VerboseThresholdsKeepTheFormTheyWereGivenIn) {
    test::TempDir dir;
    const ProcessSequencePropertiesArgs args{
        .import_path = dir.path(), .verbose = true, .video_import_path = std::nullopt};
    test::capture_stdout();
    process_sequence_properties(args);
    EXPECT_EQ(test::captured_stdout(),
              "Flagging images as duplicates if consecutive distance difference less than 0.1 and angle "
              "difference less than 5\nSub process ended\n");
}

}  // namespace
}  // namespace vorlane
