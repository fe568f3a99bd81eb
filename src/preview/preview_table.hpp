#pragma once

#include <string>
#include <vector>

#include "preview/upload_preview.hpp"

namespace vorlane {

// The lines of the preview on the console: one row per sequence to upload (folder, images, first and last
// capture time, length, size), the total, and the images left out counted by reason.
std::vector<std::string> preview_table_lines(const UploadPreview& preview);

// "duplicate 1, no position 2" for the reasons that occur; empty when no image is left out.
std::string left_out_counts(const UploadPreview& preview);

// Megabytes (10^6 bytes) with two decimals, and kilometres with two decimals.
std::string megabytes_text(std::uintmax_t bytes);
std::string kilometres_text(double km);

}  // namespace vorlane
