#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vorlane {

// The images of an import path sorted by what an upload does with them, from one walk of the tree.
struct UploadSelection {
    std::vector<std::string> all_images;
    std::vector<std::string> ready;     // described, neither a duplicate nor uploaded
    std::vector<std::string> finalize;  // uploaded by hand and not finished yet
    std::size_t uploaded = 0;
};
UploadSelection select_upload_images(const std::string& import_path, bool skip_subfolders);

// Whether the image's processed copy, or the image itself when it has none, carries an image
// description with every member an upload needs. An unreadable image does not.
bool verify_vorlane_tag(const std::string& filepath);

// The ready images that verify_vorlane_tag accepts: those an upload sends.
std::vector<std::string> images_to_send(const std::vector<std::string>& ready);

}  // namespace vorlane
