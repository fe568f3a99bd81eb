#pragma once
// The file that pairs each image's photo identifier with its path below the import folder.

#include <string>
#include <utility>
#include <vector>

namespace vorlane {

// (path relative to the import path, VORPhotoUUID) of every image whose photo identifier is known.
std::vector<std::pair<std::string, std::string>> get_local_mapping(const std::string& import_path);

// `<parent>/<name>_vorlane_image_uuid_to_local_path_mapping.csv` beside the import folder.
std::string local_mapping_path(const std::string& import_path);

// Writes the pairs of get_local_mapping as CSV rows to local_mapping_path.
void save_local_mapping(const std::string& import_path);

}  // namespace vorlane
