// Runs of the processing commands on folders holding pictures of types the program does not take: one line
// per run counts them by extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/image_builder.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"
#include "support/tool_run_test.hpp"

namespace vorlane {
namespace {

using Args = std::vector<std::string>;
using test::contains;
using test::count_of;
using test::ProgramResult;

constexpr const char* TAKEN = " (the types taken are .jpg, .jpeg, .tif, .tiff, .gif, .pgm and .pnm).\n";

class LeftOutFilesTest : public test::ToolRunTest {
protected:
    void SetUp() override {
        // Pictures of other types, in the folder and below it; hidden ones and other files do not count.
        for (const char* name : {"b.png", "c.PNG", "d.heic", "raw.dng", "sub/e.HEIC", ".hidden.png",
                                 ".thumbs/g.png", "notes.txt", "track.gpx", "clip.mp4", "sub/readme"})
            test::write_text_file(images_ / name, "not a photo");
        test::ImageBuilder().capture_time("2021:05:06 10:00:00").position(47.0, 8.0).write(images_ / "a.jpg");
        test::ImageBuilder()
            .capture_time("2021:05:06 10:00:02")
            .position(47.0, 8.001)
            .write(images_ / "sub/f.jpg");
        ASSERT_EQ(run({"--advanced", "authenticate", "--user_name", "u", "--user_key", "k"}).exit_status, 0);
    }
};

TEST_F(LeftOutFilesTest, OneLinePerRunCountsThemByExtension) {
    const ProgramResult process = run({"process", "--import_path", images_.path(), "--user_name", "u"});
    EXPECT_EQ(process.exit_status, 0) << process.out << process.err;
    EXPECT_EQ(count_of(process.out, "Left out "), 1u) << process.out;
    EXPECT_TRUE(contains(process.out,
                         "Running user_process for 2 images, skipping 0 images.\n"
                         "Left out 5 files whose type is not taken: 2 .heic, 2 .png, 1 .dng" +
                             std::string(TAKEN)))
        << process.out;

    // Only the folder itself with --skip_subfolders; the count does not depend on the images still to do.
    const ProgramResult one_folder =
        run({"--advanced", "extract_geotag_data", "--import_path", images_.path(), "--skip_subfolders"});
    EXPECT_EQ(one_folder.exit_status, 0) << one_folder.err;
    EXPECT_TRUE(contains(one_folder.out, "\nLeft out 4 files whose type is not taken: 2 .png, 1 .dng, 1 .heic" +
                                             std::string(TAKEN)))
        << one_folder.out;

    // A single file gets the singular; a folder without such files gets no line.
    test::TempDir other;
    test::write_text_file(other / "x.webp", "");
    const ProgramResult single = run({"--advanced", "extract_geotag_data", "--import_path", other.path()});
    EXPECT_TRUE(contains(single.out, "Left out 1 file whose type is not taken: 1 .webp" + std::string(TAKEN)))
        << single.out;
    test::TempDir plain;
    test::ImageBuilder().capture_time("2021:05:06 10:00:00").write(plain / "a.jpg");
    test::write_text_file(plain / "track.gpx", "");
    EXPECT_FALSE(
        contains(run({"--advanced", "extract_geotag_data", "--import_path", plain.path()}).out, "Left out"));
}

}  // namespace
}  // namespace vorlane
