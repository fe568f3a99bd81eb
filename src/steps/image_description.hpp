#pragma once
// The description of one image, merged from the records of the steps before it.

#include <optional>
#include <ostream>
#include <string>

#include "base/json_format.hpp"

namespace vorlane {

// The user, geotag, sequence and import metadata records of one image merged into its description,
// with a new VORPhotoUUID; absent (after a warning on standard error) when a required step failed
// or left no record.
std::optional<Json> get_final_vorlane_image_description(const std::string& log_root, const std::string& image);
// The same, with the warnings written to `warnings`.
std::optional<Json> get_final_vorlane_image_description(const std::string& log_root, const std::string& image,
                                                        std::ostream& warnings);

}  // namespace vorlane
