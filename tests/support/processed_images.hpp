#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/json_format.hpp"

namespace vorlane::test {

// One image as the processing steps leave it, ready to upload: a JPEG whose ImageDescription holds its
// description, and in its log root the description and upload parameters files with their success
// markers and the manual_upload marker.
struct ProcessedImage {
    std::string path;
    std::string sequence = "seq-1";
    std::string capture_time = "2021_03_04_10_11_12_000";
    std::string user_name = "alice";
    std::string user_key = "1001";
    std::optional<std::string> organization = std::nullopt;
    bool keep_original = false;  // the description goes into the processed copy; the image stays bare
    std::size_t padding = 0;     // incompressible bytes after the end of the JPEG, to make it bigger
};

// The image description record written for the image.
Json description_of(const ProcessedImage& image);

void write_processed_image(const ProcessedImage& image);

}  // namespace vorlane::test
