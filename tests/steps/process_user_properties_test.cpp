/*
 * Sets up a user store, then runs process_user_properties with a video path, first without the
 * video and then with it and one frame. The user's settings must end up in the log record of that
 * frame.
 */
#include "steps/process_user_properties.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "log_store/processing.hpp"
#include "support/image_builder.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

// Given a video path, the step records the user on the frames sampled from it.
TEST(ProcessUserPropertiesTest, VideoPathLeadsToTheSampledFrames) {
    test::TempDir dir;
    test::write_text_file(dir / "store",
                          "[bob]\nVORSettingsUsername = bob\nVORSettingsUserKey = 7\n"
                          "user_upload_token = secret\n");
    // The object needs a name: a temporary would be destroyed at the end of this statement, before
    // the step reads the variable.
    const test::ScopedEnv env({{"GLOBAL_CONFIG_FILEPATH", dir / "store"}});
    ProcessUserPropertiesArgs args;
    args.user_name = "bob";
    args.video_import_path = dir / "videos/v.mp4";
    try {
        process_user_properties(args);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), "Error, video path " + dir / "videos/v.mp4" + " does not exist, exiting...");
    }

    test::write_text_file(dir / "videos/v.mp4", "");
    const std::string frame = dir / "videos/vorlane_sampled_video_frames/v/v_000001.jpg";
    test::write_text_file(frame, test::tiny_jpeg());
    process_user_properties(args);
    // Comparing the whole record shows that the upload token from the store is not copied into it,
    // and that the key stays the text "7".
    EXPECT_EQ(load_json(log_rootpath(frame) + "/user_process.json"),
              (Json{{"VORSettingsUsername", "bob"}, {"VORSettingsUserKey", "7"}}));
}

}  // namespace
}  // namespace vorlane
