#include "log_store/result_recorder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/console.hpp"
#include "log_store/processing.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> make_images(const TempDir& dir, std::size_t count) {
    std::vector<std::string> images;
    for (std::size_t i = 0; i < count; ++i) {
        images.push_back(dir / ("IMG_" + std::to_string(1000 + i) + ".jpg"));
        test::write_text_file(images.back(), "jpeg");
    }
    return images;
}

bool recorded(const std::string& image, const std::string& process) {
    return process_status(image, process, ProcessStatus::success) &&
           load_json(property_file(log_rootpath(image), process)) == Json{{"n", image}};
}

// More results than one batch holds: each image gets its property file, its marker and the marker asked
// for after it.
TEST(ResultRecorderTest, RecordsEveryImageAcrossBatches) {
    TempDir dir;
    const auto images = make_images(dir, 600);
    ResultRecorder recorder(UPLOAD_PARAMS_PROCESS, false);
    for (const auto& image : images)
        recorder.add(image, ProcessStatus::success, Json{{"n", image}}, MANUAL_UPLOAD_MARKER);
    recorder.finish();
    for (const auto& image : images) {
        ASSERT_TRUE(recorded(image, UPLOAD_PARAMS_PROCESS)) << image;
        ASSERT_TRUE(has_marker(log_rootpath(image), MANUAL_UPLOAD_MARKER)) << image;
    }
    // Nothing but the records: no temporary file is left in a log root.
    for (const auto& entry : fs::recursive_directory_iterator(dir / ".vorlane"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A record that cannot be written stops the batch at its image, as recording image by image would: the
// images before it are recorded, the ones after it are not, and the error reaches the caller.
TEST(ResultRecorderTest, AnErrorStopsAtItsImage) {
    TempDir dir;
    const auto images = make_images(dir, 10);
    fs::create_directories(dir / ".vorlane/logs");
    test::write_text_file(log_rootpath(images[4]), "a file where the log folder belongs");
    ResultRecorder recorder(GEOTAG_PROCESS, false);
    for (const auto& image : images) recorder.add(image, ProcessStatus::success, Json{{"n", image}});
    EXPECT_THROW(recorder.finish(), std::runtime_error);
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(images[i]);
        EXPECT_EQ(recorded(images[i], GEOTAG_PROCESS), i < 4);
        if (i > 4) {
            EXPECT_FALSE(fs::exists(log_rootpath(images[i])));
        }
    }
}

// What the step says while results are pending keeps its place: after the results added before it (and
// their warnings), before the ones added after it.
TEST(ResultRecorderTest, WhatTheStepSaysKeepsItsPlaceAmongTheResults) {
    TempDir dir;
    const auto images = make_images(dir, 3);
    create_and_log_process(images[1], SEQUENCE_PROCESS, ProcessStatus::success, Json{{"old", 1}});

    test::capture_stdout();
    {
        ResultRecorder recorder(SEQUENCE_PROCESS, true);
        print_line("before the first");
        recorder.add(images[0], ProcessStatus::success, Json{{"n", images[0]}});
        print_line("before the second");
        recorder.add(images[1], ProcessStatus::failed);
        print_line("after the second");
        recorder.add(images[2], ProcessStatus::success, Json{{"n", images[2]}});
        recorder.finish();
        print_line("after finishing");
    }
    EXPECT_EQ(test::captured_stdout(),
              "before the first\n"
              "before the second\n"
              "Warning, sequence_process in this run has failed, previously generated properties will be "
              "removed.\n"
              "after the second\n"
              "after finishing\n");
    EXPECT_TRUE(recorded(images[0], SEQUENCE_PROCESS));
    EXPECT_TRUE(process_status(images[1], SEQUENCE_PROCESS, ProcessStatus::failed));
    EXPECT_FALSE(fs::exists(property_file(log_rootpath(images[1]), SEQUENCE_PROCESS)));
    EXPECT_TRUE(recorded(images[2], SEQUENCE_PROCESS));
}

// A step that stops with an exception keeps the results it added before, as it did image by image.
TEST(ResultRecorderTest, ResultsAddedBeforeAStepStopsAreRecorded) {
    TempDir dir;
    const auto images = make_images(dir, 2);
    try {
        ResultRecorder recorder(USER_PROCESS, false);
        recorder.add(images[0], ProcessStatus::success, Json{{"n", images[0]}});
        throw std::runtime_error("the step stops");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(recorded(images[0], USER_PROCESS));
    EXPECT_FALSE(fs::exists(log_rootpath(images[1])));
}

}  // namespace
}  // namespace vorlane
