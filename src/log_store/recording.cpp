/*
 * Records the outcome of a process for an image as marker files and a property file in its log
 * root, then announces it over IPC. The file work yields a RecordedResult, and the reporting half
 * relies on that instead of the caller's status, so files and event agree. Recording an outcome
 * writes its marker first and then removes the opposite one. Duplicates take a separate path that
 * touches markers only.
 */
#include "log_store/recording.hpp"

#include "base/console.hpp"
#include "base/file_io.hpp"
#include "base/ipc.hpp"
#include "base/path_parts.hpp"
#include "base/utils.hpp"
#include "log_store/log_folder_index.hpp"
#include "log_store/log_root.hpp"
#include "log_store/paths.hpp"
#include "log_store/property_files.hpp"

namespace vorlane {

bool records_success(ProcessStatus status, const Json& vorlane_description) {
    // Success with {} counts as a failure: it gets the failed marker and loses its property file.
    return status == ProcessStatus::success && !vorlane_description.empty();
}

RecordedResult record_process_files(const std::string& image, const std::string& process, ProcessStatus status,
                                    const Json& vorlane_description, bool property_file_saved,
                                    std::string_view failure_reason) {
    const std::string log_root = log_rootpath(image);
    RecordedResult result;
    result.success = records_success(status, vorlane_description);
    // A property file already saved lies in the log root.
    if (!(result.success && property_file_saved)) make_log_root(log_root);
    const std::string success_marker = join_path(log_root, status_marker(process, ProcessStatus::success));
    const std::string failed_marker = join_path(log_root, status_marker(process, ProcessStatus::failed));

    if (result.success) {
        const std::string stamp = marker_stamp();
        if (!property_file_saved) {
            const std::string properties = property_file(log_root, process);
            // Saved before the success marker is created, so if this throws, no new success marker
            // claims properties that were never written.
            save_json(vorlane_description, properties);
            note_file_written(properties);
        }
        create_marker_with_history(success_marker, stamp);
        remove_if_present(failed_marker);
    } else {
        create_marker_with_history(failed_marker, marker_stamp(), failure_reason);
        remove_if_present(success_marker);
        // Only the property file's removal is passed on; it decides whether the report warns.
        result.removed_properties = remove_if_present(property_file(log_root, process));
    }
    return result;
}

void report_process_result(const std::string& image, const std::string& process, const RecordedResult& result,
                           const Json& vorlane_description, bool verbose) {
    if (result.removed_properties && verbose) {
        Message() << "Warning, " << process
                  << " in this run has failed, previously generated properties will be removed.";
    }
    Json payload = Json::object();
    // JSON strings must be UTF-8, which the bytes of a path need not be.
    payload["image"] = force_decode(image);
    payload["status"] = status_text(result.success ? ProcessStatus::success : ProcessStatus::failed);
    // A failed result sends an empty object even when the caller passed a description with a
    // failed status.
    payload["description"] = result.success ? vorlane_description : Json::object();
    ipc::send(process, payload);
}

void create_and_log_process(const std::string& image, const std::string& process, ProcessStatus status,
                            const Json& vorlane_description, bool verbose, bool property_file_saved) {
    const RecordedResult result =
        record_process_files(image, process, status, vorlane_description, property_file_saved);
    report_process_result(image, process, result, vorlane_description, verbose);
}

// A property file from an earlier run stays in place here; dropping it takes a call to
// remove_property_file.
void record_duplicate(const std::string& image, const std::string& process) {
    const std::string log_root = log_rootpath(image);
    make_log_root(log_root);
    create_marker(join_path(log_root, DUPLICATE_MARKER));
    create_marker_with_history(join_path(log_root, status_marker(process, ProcessStatus::success)),
                               marker_stamp());
    // A failure of an earlier run would contradict the success recorded now.
    remove_if_present(join_path(log_root, status_marker(process, ProcessStatus::failed)));
}

// The success marker written by record_duplicate stays; it goes when record_process_files records
// a failure for that process.
void clear_duplicate(const std::string& image) {
    remove_if_present(join_path(log_rootpath(image), DUPLICATE_MARKER));
}

// The markers are left alone, so a success marker can remain without its properties until the next
// result is recorded.
void remove_property_file(const std::string& image, std::string_view process) {
    remove_if_present(property_file(log_rootpath(image), process));
}

}  // namespace vorlane
