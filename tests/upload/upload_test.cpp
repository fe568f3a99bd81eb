/*
 * Checks which file decides whether an image counts as tagged: the image itself, or its processed
 * copy as soon as one exists. Each case writes an image, and a copy at processed_images_rootpath
 * if it asks for one, then compares verify_vorlane_tag with the expected answer.
 */
#include "upload/upload.hpp"

#include <gtest/gtest.h>

#include "base/json_format.hpp"
#include "log_store/processing.hpp"
#include "support/image_builder.hpp"
#include "support/processed_images.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

TEST(UploadTest, TagIsVerifiedOnTheProcessedCopyWhenThereIsOne) {
    test::TempDir dir;
    const std::string tagged = json_line_text(test::description_of({.path = "x"}));
    Json blank_sequence = test::description_of({.path = "x"});
    // A member that is present but holds only spaces must count like a missing one.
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
            // The capture time is set either way, so the bare copy differs from a tagged one in
            // its missing description only.
            if (!c.copy_tag->empty()) copy.image_description(*c.copy_tag);
            copy.capture_time("2021:03:04 10:11:12").write(processed_images_rootpath(image));
        }
        EXPECT_EQ(verify_vorlane_tag(image), c.verified);
    }
    // A JPEG start and an APP1 marker whose two-byte length breaks off after one byte. Unreadable
    // and missing files must give false, not an exception.
    test::write_text_file(dir / "broken.jpg", "\xFF\xD8\xFF\xE1\x7F");
    EXPECT_FALSE(verify_vorlane_tag(dir / "broken.jpg"));
    EXPECT_FALSE(verify_vorlane_tag(dir / "missing.jpg"));
}

}  // namespace
}  // namespace vorlane
