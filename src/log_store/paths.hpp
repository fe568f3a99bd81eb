#pragma once
// Where the log store keeps its files beside the images, and which file names are images and videos.

#include <optional>
#include <string>
#include <string_view>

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
}  // namespace vorlane
