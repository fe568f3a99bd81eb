/*
 * Keeps the upload state of an image on disk, as marker files and JSON records inside the log root
 * that log_rootpath derives from the image path. A marker is written for one image at a time,
 * while the records of a batch go through two phases: all are staged first, then committed
 * together. Nothing is held in memory between calls, so a later run learns the state by reading
 * the same folders.
 */
#include "log_store/upload_records.hpp"

#include <stdexcept>

#include "base/file_io.hpp"
#include "base/path_parts.hpp"
#include "base/progress_bar.hpp"
#include "base/staged_files.hpp"
#include "log_store/log_root.hpp"
#include "log_store/paths.hpp"
#include "log_store/property_files.hpp"

namespace vorlane {

// Any status other than the two markers throws before the disk is touched, so a misspelt status
// cannot leave a stray marker file.
void create_upload_log(const std::string& filepath, const std::string& status) {
    if (status != UPLOAD_SUCCESS_MARKER && status != UPLOAD_FAILED_MARKER)
        throw std::logic_error("invalid status " + status);
    const std::string log_root = log_rootpath(filepath);
    const std::string opposite = status == UPLOAD_SUCCESS_MARKER ? UPLOAD_FAILED_MARKER : UPLOAD_SUCCESS_MARKER;
    const std::string stamp = marker_stamp();
    const std::string marker_path = join_path(log_root, status);
    // A log root created just now can hold no opposite marker, so this branch skips the removal
    // and writes the new marker directly.
    if (!log_root_is_folder(log_root)) {
        make_log_root(log_root);
        create_marker_with_history(marker_path, stamp);
        return;
    }
    // The opposite marker goes first: stopped in between, the image holds neither, never both.
    remove_if_present(join_path(log_root, opposite));
    // When the same status is recorded again, the marker already there stays as it is and no
    // further history is written.
    if (!has_marker(log_root, status)) create_marker_with_history(marker_path, stamp);
}

void flag_finalization(const std::vector<std::string>& finalize_file_list,
                       const std::optional<std::string>& progress_label) {
    std::optional<ProgressBar> bar;
    if (progress_label) bar.emplace(*progress_label, finalize_file_list.size());
    for (const auto& image : finalize_file_list) {
        const std::string log_root = log_rootpath(image);
        make_log_root(log_root);
        create_marker(join_path(log_root, UPLOAD_FINALIZED_MARKER), MarkerWrite::keep);
        if (bar) bar->advance();
    }
}

void save_upload_records(const std::vector<std::string>& images, const char* record,
                         const std::function<Json(const std::string& image)>& content_of) {
    std::vector<StagedFile> staged;
    staged.reserve(images.size());
    // content_of and the folder creation may throw as well as the staging; whichever fails, the
    // files staged so far are discarded and the exception goes on to the caller.
    try {
        for (const std::string& image : images) {
            const std::string log_root = log_rootpath(image);
            make_log_root(log_root);
            staged.push_back(stage_file(join_path(log_root, record), property_text(content_of(image))));
        }
    } catch (...) {
        for (const StagedFile& file : staged) discard_staged_file(file);
        throw;
    }
    // The commit has finished before the loop looks at its errors; only the first non-empty one is
    // thrown.
    for (const std::string& error : commit_log_files(staged)) {
        if (!error.empty()) throw std::runtime_error(error);
    }
}

std::optional<Json> load_upload_record(const std::string& filepath, const char* record) {
    const std::string log_root = log_rootpath(filepath);
    if (!has_marker(log_root, record)) return std::nullopt;
    const std::string path = join_path(log_root, record);
    Json content = load_json(path);
    // An empty object counts as no record, just like a value of another JSON type.
    if (!content.is_object() || content.empty()) return std::nullopt;
    return content;
}

void remove_upload_record(const std::string& filepath, const char* record) {
    remove_if_present(join_path(log_rootpath(filepath), record));
}

}  // namespace vorlane
