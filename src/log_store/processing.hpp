#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_format.hpp"

namespace vorlane {

// Process names: each step records its per-image results under one of them.
inline constexpr const char* USER_PROCESS = "user_process";
inline constexpr const char* IMPORT_META_DATA_PROCESS = "import_meta_data_process";
inline constexpr const char* GEOTAG_PROCESS = "geotag_process";
inline constexpr const char* SEQUENCE_PROCESS = "sequence_process";
inline constexpr const char* UPLOAD_PARAMS_PROCESS = "upload_params_process";
inline constexpr const char* IMAGE_DESCRIPTION_PROCESS = "vorlane_image_description";

// Markers in a log root that are not tied to one process.
inline constexpr const char* DUPLICATE_MARKER = "duplicate";
inline constexpr const char* MANUAL_UPLOAD_MARKER = "manual_upload";
inline constexpr const char* UPLOAD_SUCCESS_MARKER = "upload_success";
inline constexpr const char* UPLOAD_FAILED_MARKER = "upload_failed";
inline constexpr const char* UPLOAD_FINALIZED_MARKER = "upload_finalized";
// The file handle of an upload that is being finished, or whose finishing call may have reached the service
// unanswered.
inline constexpr const char* UPLOAD_HANDLE_RECORD = "upload_file_handle.json";
// The file handle and cluster of a sequence the service has finished, kept until the image is marked uploaded.
inline constexpr const char* UPLOAD_FINISHED_RECORD = "upload_finished.json";

// Why a step failed for an image, where the failure alone does not tell.
inline constexpr const char* FAILURE_REASON_OUTSIDE_TRACE = "outside the trace";

inline constexpr const char* SAMPLED_FRAMES_FOLDER = "vorlane_sampled_video_frames";
// The program's own folder beside images: log roots and processed copies, never images of their own.
inline constexpr const char* PROGRAM_FOLDER = ".vorlane";

// --- paths ---

// `<dir>/.vorlane/logs/<stem>`, the stem being the name without its last extension.
std::string log_rootpath(const std::string& filepath);
// `<dir>/.vorlane/processed_images/<name>`.
std::string processed_images_rootpath(const std::string& filepath);
// Whether the file is a processed copy, in a `.vorlane/processed_images` folder.
bool is_processed_copy(const std::string& filepath);
// `<A>/vorlane_sampled_video_frames`, A being the absolute import path when given, else the video
// folder (or the folder holding the video file).
std::string sampling_root(const std::optional<std::string>& import_path, const std::string& video_import_path);
// The path made absolute and normalised, without a trailing separator.
std::string absolute_path(const std::string& path);

// Name tests on the end of the lower-cased name (no dot needed: "notes_jpg" is an image).
bool is_image_name(std::string_view name);
bool is_video_name(std::string_view name);

// --- JSON property files ---

// The JSON value of a file, or an empty record when the file is missing, unreadable or not JSON.
Json load_json(const std::string& file_path);
// The record in the property file form (four-space indentation, ASCII). Throws std::runtime_error
// "Error JSON serializing <data>" when the record has no JSON text.
std::string property_text(const Json& data);
// Writes property_text(data) to the file, whole or not at all.
void save_json(const Json& data, const std::string& file_path);

// --- the files of one log root ---

// Creates a log root (or any folder) with its parents, when missing; true when the folder was made.
bool make_folders(const std::string& path);
// `<log_root>/<process>.json`, the property file of a process.
std::string property_file(const std::string& log_root, std::string_view process);
// Whether the log root holds the status marker of a process; `status` is "success" or "failed".
bool has_status(const std::string& log_root, std::string_view process, std::string_view status);
// Whether the log root holds one of the markers not tied to a process (DUPLICATE_MARKER, ...).
bool has_marker(const std::string& log_root, std::string_view marker);

// --- recording results ---

// Records a step's result for one image in its log root and sends the matching event. An empty
// description turns the status into "failed". With `property_file_saved` the caller has already saved
// the description as the property file (before writing it into the image), so it is not written again.
void create_and_log_process(const std::string& image, const std::string& process, const std::string& status,
                            const Json& vorlane_description = Json::object(), bool verbose = false,
                            bool property_file_saved = false);
// create_and_log_process in two parts, for writers that record many images at once and must still report
// them in order: the files, then the message and the event.
// Whether a result is recorded as a success: "success" with a description.
bool records_success(std::string_view status, const Json& vorlane_description);
struct RecordedResult {
    bool success = false;             // "success" with a description
    bool removed_properties = false;  // a failure removed the property file of an earlier run
};
// A failure keeps `failure_reason` (FAILURE_REASON_*) as the text of its failed marker.
RecordedResult record_process_files(const std::string& image, const std::string& process,
                                    const std::string& status, const Json& vorlane_description,
                                    bool property_file_saved, std::string_view failure_reason = {});
void report_process_result(const std::string& image, const std::string& process, const RecordedResult& result,
                           const Json& vorlane_description, bool verbose);
// `status` is "upload_success" or "upload_failed".
void create_upload_log(const std::string& filepath, const std::string& status);
// Flags the image as a duplicate: the duplicate marker and the process's success marker with its
// history copy, and no property file or event. A failure of an earlier run is removed.
void record_duplicate(const std::string& image, const std::string& process);
// Removes the duplicate marker of an image that is judged again.
void clear_duplicate(const std::string& image);
// Removes the property file of a process, so that a later failure or skip leaves none behind.
void remove_property_file(const std::string& image, std::string_view process);
// Gives the image the manual_upload marker; an existing marker is left untouched.
void flag_manual_upload(const std::string& image);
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

// --- single-image tests (on the image's full path) ---

bool process_status(const std::string& file_path, const std::string& process, const std::string& status);
// The reason recorded with the process's failure, or empty.
std::string failure_reason(const std::string& file_path, std::string_view process);
bool is_duplicate(const std::string& file_path);
bool preform_process(const std::string& file_path, const std::string& process, bool rerun);
bool preform_upload(const std::string& file_path);
bool failed_upload(const std::string& file_path);
bool success_upload(const std::string& file_path);
bool success_only_manual_upload(const std::string& file_path);
bool preform_finalize(const std::string& file_path);

// --- scans: sorted absolute image paths ---

// "No images to run <what>", and how to take processed images again: what a step prints when its scan
// finds nothing to do.
void print_no_images_to_run(const std::string& what);

// get_process_file_list, with which every step starts, also removes the temporary files that killed runs
// left beside the images it scans (named when verbose). Without rerun, the upload parameters and the
// description steps also take the images whose record of that step a killed run left behind: another
// sequence id than the records it is made from, or a description saved but never written and recorded.
std::vector<std::string> get_process_file_list(const std::string& import_path, const std::string& process,
                                               bool rerun, bool verbose, bool skip_subfolders,
                                               const std::optional<std::string>& root_dir = std::nullopt);
// Removes, anywhere under the import path (log and program folders included), the temporary files and
// folders of runs that have ended; those of a live run are left alone. Named when verbose.
void remove_temporary_files_of_dead_runs(const std::string& import_path, bool verbose);

std::vector<std::string> get_process_status_file_list(const std::string& import_path, const std::string& process,
                                                      const std::string& status, bool skip_subfolders,
                                                      const std::optional<std::string>& root_dir = std::nullopt);
std::vector<std::string> get_total_file_list(const std::string& import_path, bool skip_subfolders);
std::vector<std::string> get_upload_file_list(const std::string& import_path, bool skip_subfolders);
std::vector<std::string> get_success_upload_file_list(const std::string& import_path, bool skip_subfolders);
std::vector<std::string> get_success_only_manual_upload_file_list(const std::string& import_path,
                                                                  bool skip_subfolders);
// The sorted video files below a folder: regular files, or links to them, named like videos.
std::vector<std::string> get_video_file_list(const std::string& video_file, bool skip_subfolders);

// One walk of an import path for a step that takes one folder at a time, so that it never walks the
// tree again per folder: every folder in walk order (top down, `.vorlane` folders skipped), with the names
// of its files and the number of images at or below it.
struct FolderScan {
    std::string path;                // absolute
    std::vector<std::string> names;  // the files (anything but a folder), as a listing of the folder gives them
    bool holds_files = false;
    std::size_t images_below = 0;
};
std::vector<FolderScan> scan_folders(const std::string& import_path);

// What get_process_file_list(import_path, process, rerun, verbose, true, folder.path) returns and
// prints, from the folder's scan.
std::vector<std::string> get_process_file_list(const FolderScan& folder, const std::string& process, bool rerun);

}  // namespace vorlane
