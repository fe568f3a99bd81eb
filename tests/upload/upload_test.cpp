#include "upload/upload.hpp"

#include <gtest/gtest.h>

#include "base/json_format.hpp"
#include "log_store/processing.hpp"
#include "support/image_builder.hpp"
#include "support/processed_images.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

TEST(UploadTest, FinalizationMarksEachImageOnceAndKeepsExistingMarkers) {
    test::TempDir dir;
    const std::string first = dir / "a/IMG_1.jpg", second = dir / "a/IMG_2.jpg";
    create_upload_log(first, "upload_success");
    test::write_text_file(dir / "a/.vorlane/logs/IMG_2/upload_finalized", "kept");
    flag_finalization({first, second});
    EXPECT_TRUE(test::file_exists(dir / "a/.vorlane/logs/IMG_1/upload_finalized"));
    EXPECT_EQ(test::read_text_file(dir / "a/.vorlane/logs/IMG_2/upload_finalized"), "kept");
}

TEST(UploadTest, RootDirIsTheDeepestFolderHoldingEveryImage) {
    const struct {
        std::vector<std::string> paths;
        std::optional<std::string> root;
    } cases[] = {
        {{}, std::nullopt},
        {{"/p/a/1.jpg", "/p/a/2.jpg"}, "/p/a"},
        {{"/p/a/1.jpg", "/p/b/2.jpg"}, "/p"},
        {{"/p/a/b/1.jpg", "/p/a/2.jpg"}, "/p/a"},
        {{"/p/ab/1.jpg", "/p/a/2.jpg"}, "/p"},  // folders compare by whole names
        {{"/1.jpg", "/p/2.jpg"}, "/"},
        {{"/p/1.jpg", "p/2.jpg"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.paths));
        EXPECT_EQ(find_root_dir(c.paths), c.root);
    }
}

TEST(UploadTest, TagIsVerifiedOnTheProcessedCopyWhenThereIsOne) {
    test::TempDir dir;
    const std::string tagged = json_line_text(test::description_of({.path = "x"}));
    Json blank_sequence = test::description_of({.path = "x"});
    blank_sequence["VORSequenceUUID"] = "  ";
    const struct {
        const char* name;
        std::optional<std::string> image_tag;  // absent: no ImageDescription
        std::optional<std::string> copy_tag;   // absent: no processed copy; "": a copy without the tag
        bool verified;
    } cases[] = {
        {"tagged image", tagged, std::nullopt, true},
        {"bare image", std::nullopt, std::nullopt, false},
        {"blank required member", json_line_text(blank_sequence), std::nullopt, false},
        {"not a JSON object", "[1, 2]", std::nullopt, false},
        {"tagged copy of a bare image", std::nullopt, tagged, true},
        {"bare copy of a tagged image", tagged, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = dir / (std::string(c.name) + ".jpg");
        test::ImageBuilder builder;
        if (c.image_tag) builder.image_description(*c.image_tag);
        builder.write(image);
        if (c.copy_tag) {
            std::filesystem::create_directories(dir / ".vorlane/processed_images");
            test::ImageBuilder copy;
            if (!c.copy_tag->empty()) copy.image_description(*c.copy_tag);
            copy.capture_time("2021:03:04 10:11:12").write(processed_images_rootpath(image));
        }
        EXPECT_EQ(verify_vorlane_tag(image), c.verified);
    }
    test::write_text_file(dir / "broken.jpg", "\xFF\xD8\xFF\xE1\x7F");
    EXPECT_FALSE(verify_vorlane_tag(dir / "broken.jpg"));
    EXPECT_FALSE(verify_vorlane_tag(dir / "missing.jpg"));
}

}  // namespace
}  // namespace vorlane
