#include "exif/exif_read_ahead.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/image_builder.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

// Over several windows, each image gets its own data, and an image that cannot be read gets none.
TEST(ExifReadAheadTest, GivesEachImageItsOwnDataInOrder) {
    const test::TempDir dir;
    std::vector<std::string> images;
    for (int i = 0; i < 150; ++i) {
        images.push_back(dir / ("IMG_" + std::to_string(i) + ".jpg"));
        if (i % 7 == 3) {
            test::write_text_file(images.back(), "not an image");
        } else if (i % 7 != 5) {  // every seventh image, from the sixth on, is missing
            test::ImageBuilder().make("Cam" + std::to_string(i)).write(images.back());
        }
    }
    ExifReadAhead exif(images);
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(images[i]);
        const ExifRead* read = exif.at(i);
        if (i % 7 == 3 || i % 7 == 5) {
            EXPECT_EQ(read, nullptr);
            continue;
        }
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->filename(), images[i]);
        EXPECT_EQ(read->extract_make(), "Cam" + std::to_string(i));
    }
    EXPECT_THROW(exif.at(0), std::logic_error);
}

}  // namespace
}  // namespace vorlane
