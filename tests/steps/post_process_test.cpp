#include "steps/post_process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/json_format.hpp"
#include "support/image_builder.hpp"
#include "support/log_files.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::TempDir;
using test::write_log_file;
using test::write_text_file;

struct Outcome {
    std::string out;
    bool stopped = false;
};

Outcome run_post_process(const PostProcessArgs& args) {
    Outcome run;
    test::capture_stdout();
    try {
        post_process(args);
    } catch (const RunStopped&) {
        run.stopped = true;
    }
    run.out = test::captured_stdout();
    return run;
}

std::vector<std::pair<std::string, std::string>> sequence_folders(const DestinationMapping& mapping) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [image, destination] : mapping.entries())
        out.emplace_back(image, destination.sequence_folder);
    return out;
}

TEST(PostProcessTest, SequencesAreNumberedByFirstOccurrence) {
    const TempDir dir;
    const auto sequence = [&](const std::string& name, const std::string& record) {
        const std::string image = dir / name;
        write_log_file(image, "sequence_process.json", record);
        return image;
    };
    const std::string a1 = sequence("a1.jpg", R"({"VORSequenceUUID": "A"})");
    const std::string b1 = sequence("b1.jpg", R"({"VORSequenceUUID": "B"})");
    const std::string a2 = sequence("c.jpg", R"({"VORSequenceUUID": "A"})");
    const std::string broken = sequence("d.jpg", "{ not json");
    const std::string empty = sequence("e.jpg", R"({"VORSequenceUUID": ""})");
    const std::string none = dir / "f.jpg";
    const std::string c1 = sequence("g.jpg", R"({"VORSequenceUUID": "C"})");

    DestinationMapping mapping;
    mapping[b1].categories = {"uploaded"};  // entries made before keep their place and categories
    mapping[none].categories = {"duplicates"};
    test::capture_stdout();
    const DestinationMapping result = map_images_to_sequences(mapping, {a1, b1, a2, broken, empty, none, c1});
    const std::string out = test::captured_stdout();

    EXPECT_EQ(sequence_folders(result), (std::vector<std::pair<std::string, std::string>>{
                                            {b1, "2"}, {none, ""}, {a1, "1"}, {a2, "1"}, {c1, "3"}}));
    EXPECT_EQ(result.entries()[0].second.categories, std::vector<std::string>{"uploaded"});
    EXPECT_EQ(out, "VORSequenceUUID could not be read for image " + broken +
                       "\nVORSequenceUUID could not be read for image " + empty +
                       "\nVORSequenceUUID could not be read for image " + none + "\n");
}

TEST(PostProcessTest, LocalMappingFileLiesBesideTheImportFolder) {
    EXPECT_EQ(local_mapping_path("/photos/trip"), "/photos/trip_vorlane_image_uuid_to_local_path_mapping.csv");
    EXPECT_EQ(local_mapping_path("/photos/trip/"), "/photos/trip_vorlane_image_uuid_to_local_path_mapping.csv");
    EXPECT_EQ(local_mapping_path("/photos/./trip"), "/photos/trip_vorlane_image_uuid_to_local_path_mapping.csv");
}

// The video commands hand the step their video path: it then works on the frames sampled from it.
TEST(PostProcessTest, VideoImportPathSummarisesTheSamplingRoot) {
    const TempDir dir;
    write_text_file(dir / "ride.mp4", "not really a video");
    write_text_file(dir / "photo.jpg", test::tiny_jpeg());
    write_text_file(dir / "vorlane_sampled_video_frames/ride/f1.jpg", test::tiny_jpeg());
    write_log_file(dir / "vorlane_sampled_video_frames/ride/f1.jpg", "upload_success", "");
    write_text_file(dir / "vorlane_sampled_video_frames/ride/f2.jpg", test::tiny_jpeg());

    PostProcessArgs args;
    args.video_import_path = dir / "ride.mp4";
    args.summarize = true;
    const Outcome run = run_post_process(args);
    ASSERT_FALSE(run.stopped) << run.out;
    const std::string heading =
        "Import summary for import path " + dir.path() + "/vorlane_sampled_video_frames:\n";
    ASSERT_TRUE(run.out.starts_with(heading)) << run.out;
    const Json summary = Json::parse(run.out.substr(heading.size()));
    EXPECT_EQ(summary["total images"], 2);
    EXPECT_EQ(summary["upload summary"]["successfully uploaded"], 1);

    args.video_import_path = dir / "gone.mp4";
    const Outcome missing = run_post_process(args);
    EXPECT_TRUE(missing.stopped);
    EXPECT_EQ(missing.out, "Error, video path " + dir.path() + "/gone.mp4 does not exist, exiting...\n");
}

}  // namespace
}  // namespace vorlane
