#include "log_store/image_state.hpp"

#include "base/file_io.hpp"
#include "base/path_parts.hpp"
#include "log_store/log_root.hpp"
#include "log_store/paths.hpp"

namespace vorlane {

bool process_status(const std::string& file_path, const std::string& process, ProcessStatus status) {
    return has_status(log_rootpath(file_path), process, status);
}

std::string failure_reason(const std::string& file_path, std::string_view process) {
    return read_regular_file(join_path(log_rootpath(file_path), status_marker(process, ProcessStatus::failed)),
                             256)
        .value_or("");
}

bool is_duplicate(const std::string& file_path) { return has_marker(log_rootpath(file_path), DUPLICATE_MARKER); }

bool preform_process(const std::string& file_path, const std::string& process, bool rerun) {
    const std::string log_root = log_rootpath(file_path);
    if (!log_root_exists(log_root)) return true;  // nothing recorded yet: one test instead of two
    return !has_marker(log_root, UPLOAD_SUCCESS_MARKER) &&
           (rerun || !has_status(log_root, process, ProcessStatus::success));
}

bool preform_upload(const std::string& file_path) {
    const std::string log_root = log_rootpath(file_path);
    return !has_marker(log_root, UPLOAD_SUCCESS_MARKER) &&
           has_status(log_root, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::success) &&
           !has_marker(log_root, DUPLICATE_MARKER);
}

bool failed_upload(const std::string& file_path) {
    const std::string log_root = log_rootpath(file_path);
    // An image that holds both markers (left so by an older run) was uploaded.
    return has_marker(log_root, UPLOAD_FAILED_MARKER) && !has_marker(log_root, UPLOAD_SUCCESS_MARKER) &&
           !has_status(log_root, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::failed) &&
           !has_marker(log_root, DUPLICATE_MARKER);
}

bool success_upload(const std::string& file_path) {
    const std::string log_root = log_rootpath(file_path);
    return has_marker(log_root, UPLOAD_SUCCESS_MARKER) &&
           (!has_marker(log_root, MANUAL_UPLOAD_MARKER) || has_marker(log_root, UPLOAD_FINALIZED_MARKER));
}

bool success_only_manual_upload(const std::string& file_path) {
    const std::string log_root = log_rootpath(file_path);
    return has_marker(log_root, UPLOAD_SUCCESS_MARKER) && has_marker(log_root, MANUAL_UPLOAD_MARKER);
}

bool preform_finalize(const std::string& file_path) {
    const std::string log_root = log_rootpath(file_path);
    return has_marker(log_root, UPLOAD_SUCCESS_MARKER) && has_marker(log_root, MANUAL_UPLOAD_MARKER) &&
           !has_marker(log_root, UPLOAD_FINALIZED_MARKER);
}

}  // namespace vorlane
