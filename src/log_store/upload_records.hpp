#pragma once
// What an upload leaves in the log roots of its images: upload markers and upload records.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json_format.hpp"

namespace vorlane {

// `status` is "upload_success" or "upload_failed".
void create_upload_log(const std::string& filepath, const std::string& status);
// Gives every image of the list the upload_finalized marker; an existing marker is left untouched.
// With a label, a progress bar shows the loop.
void flag_finalization(const std::vector<std::string>& finalize_file_list,
                       const std::optional<std::string>& progress_label = std::nullopt);
// Saves an upload record (UPLOAD_HANDLE_RECORD or UPLOAD_FINISHED_RECORD) in the log root of every image,
// durably and together: every file is whole and on the disk before the first is put in place, so that a
// kill or a full disk while they are written leaves the records of none of the images. Throws
// std::runtime_error naming what failed.
void save_upload_records(const std::vector<std::string>& images, const char* record,
                         const std::function<Json(const std::string& image)>& content_of);
// The record of the image, or absent when there is none or it is not a JSON object.
std::optional<Json> load_upload_record(const std::string& filepath, const char* record);
void remove_upload_record(const std::string& filepath, const char* record);

}  // namespace vorlane
