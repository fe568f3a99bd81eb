/*
 * Chooses the images an upload works on in two stages: the first sorts the listed images by their
 * recorded state, the second keeps those of the ready ones whose description carries the tag.
 */
#include "upload/upload_selection.hpp"

#include "base/file_io.hpp"
#include "base/ordered_executor.hpp"
#include "exif/exif_read.hpp"
#include "log_store/processing.hpp"

namespace vorlane {

UploadSelection select_upload_images(const std::string& import_path, bool skip_subfolders) {
    UploadSelection selection;
    selection.all_images = get_total_file_list(import_path, skip_subfolders);
    for (const std::string& image : selection.all_images) {
        // The three questions are asked separately, so an image may count for several of them or
        // for none.
        if (preform_upload(image)) selection.ready.push_back(image);
        if (success_upload(image)) ++selection.uploaded;
        if (preform_finalize(image)) selection.finalize.push_back(image);
    }
    return selection;
}

bool verify_vorlane_tag(const std::string& filepath) {
    const std::string processed = processed_images_rootpath(filepath);
    const std::string& read_from = processed_copy_exists(processed) ? processed : filepath;
    try {
        return vorlane_tag_exists(read_image_description(read_from));
    } catch (const ExifError&) {
        // EXIF data that cannot be read holds no description the service could take.
        return false;
    }
}

std::vector<std::string> images_to_send(const std::vector<std::string>& ready) {
    // The images are read on every core; the list keeps their order.
    std::vector<char> tagged(ready.size(), 0);
    run_in_order(ready.size(), [&](std::size_t i) { tagged[i] = verify_vorlane_tag(ready[i]); });
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < ready.size(); ++i) {
        if (tagged[i]) kept.push_back(ready[i]);
    }
    return kept;
}

}  // namespace vorlane
