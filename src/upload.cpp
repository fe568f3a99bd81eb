/*
 * Marks the images of a list as finalized by creating each one's log folder and then its marker
 * file.
 */
#include "upload.hpp"

#include <filesystem>

#include "error.hpp"
#include "file_io.hpp"
#include "processing.hpp"
#include "progress_bar.hpp"

namespace vorlane {

void upload(const UploadArgs&) { throw NotBuilt("upload"); }

void flag_finalization(const std::vector<std::string>& finalize_file_list,
                       const std::optional<std::string>& progress_label) {
    // Stays empty without a label, so the loop then runs with no bar at all.
    std::optional<ProgressBar> bar;
    if (progress_label) bar.emplace(*progress_label, finalize_file_list.size());
    for (const auto& image : finalize_file_list) {
        const std::string log_root = log_rootpath(image);
        std::filesystem::create_directories(log_root);
        ensure_file_exists(log_root + "/" + UPLOAD_FINALIZED_MARKER);
        if (bar) bar->advance();
    }
}

}  // namespace vorlane
