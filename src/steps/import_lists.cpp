/*
 * Takes stock of an import folder from what the steps have logged for each image. One scan fills
 * the lists and per-step counts that the caller asked for, and the two printing functions turn
 * such lists into JSON for the console and, on request, for a file in the import folder. Lists
 * that were not asked for stay empty and are then shown as zero or as an empty list, not as
 * unknown.
 */
#include "steps/import_lists.hpp"

#include <iterator>
#include <stdexcept>

#include "base/console.hpp"
#include "base/file_io.hpp"
#include "base/ipc.hpp"
#include "base/json_format.hpp"
#include "base/path_parts.hpp"
#include "base/utils.hpp"
#include "log_store/processing.hpp"

namespace vorlane {
namespace {

constexpr const char* SUMMARY_FILE = "vorlane_import_summary.json";
constexpr const char* STATUS_LIST_FILE = "vorlane_import_image_status_list.json";

// The summary names each step; the import metadata step is counted under a shorter name.
const std::pair<const char*, const char*> SUMMARY_PROCESSES[] = {
    {"user_process", USER_PROCESS},
    {"import_meta_process", IMPORT_META_DATA_PROCESS},
    {"geotag_process", GEOTAG_PROCESS},
    {"sequence_process", SEQUENCE_PROCESS},
    {"upload_params_process", UPLOAD_PARAMS_PROCESS},
    {"vorlane_image_description", IMAGE_DESCRIPTION_PROCESS},
};

// A path as JSON text: file names need not be UTF-8.
Json path_list(const std::vector<std::string>& paths) {
    Json out = Json::array();
    for (const auto& path : paths) out.push_back(force_decode(path));
    return out;
}

Json import_summary(const ImportLists& lists) {
    Json summary = Json::object();
    // Counts all_images, so it reads 0 when that list was not requested.
    summary["total images"] = lists.all_images.size();
    summary["upload summary"] = Json{{"successfully uploaded", lists.uploaded.size()},
                                     {"failed uploads", lists.failed_uploads.size()},
                                     {"uploaded to be finalized", lists.to_be_finalized.size()}};
    Json processes = Json::object();
    // process_counts runs parallel to SUMMARY_PROCESSES and holds failures first, successes
    // second. It is empty unless step counts were wanted, and then this loop adds no step to the
    // summary.
    for (std::size_t i = 0; i < lists.process_counts.size(); ++i) {
        const auto [failed, success] = lists.process_counts[i];
        processes[SUMMARY_PROCESSES[i].first] = Json{{"failed", failed}, {"success", success}};
    }
    processes["duplicates"] = lists.duplicates.size();
    processes["processed_not_yet_uploaded"] = lists.to_be_uploaded.size();
    summary["process summary"] = std::move(processes);
    return summary;
}

Json image_status_list(const ImportLists& lists) {
    return Json{{"successfully uploaded", path_list(lists.uploaded)},
                {"failed uploads", path_list(lists.failed_uploads)},
                {"uploaded to be finalized", path_list(lists.to_be_finalized)},
                {"duplicates", path_list(lists.duplicates)},
                {"processed_not_yet_uploaded", path_list(lists.to_be_uploaded)}};
}

// Saves a printed list as JSON; a failure is reported and ends nothing.
void save_beside_images(const Json& list, const std::string& file, const char* what) {
    try {
        save_json(list, file);
    } catch (const std::runtime_error& error) {
        Message() << "Could not save " << what << " into json at " << file << ", due to " << error.what();
    }
}

}  // namespace

ImportLists import_lists(const std::string& import_path, const WantedLists& wanted) {
    ImportLists lists;
    const bool upload_lists = wanted.upload_states;
    const bool duplicates = wanted.duplicates;
    // Asking for step counts alone does not start a scan; at least one of the lists must be wanted
    // too.
    if (!upload_lists && !duplicates && !wanted.all_images) return lists;
    std::vector<std::string> all = get_total_file_list(import_path, false);
    // Most lists leave out subfolders when asked to; the finalisation list and the total never do.
    std::vector<std::string> listed_only;
    if (wanted.skip_subfolders) listed_only = get_total_file_list(import_path, true);
    // May refer to all itself, so all must not be moved from until both loops are done.
    const std::vector<std::string>& scoped = wanted.skip_subfolders ? listed_only : all;
    if (wanted.step_counts) lists.process_counts.assign(std::size(SUMMARY_PROCESSES), {0, 0});

    for (const auto& image : scoped) {
        if (!log_root_is_folder(log_rootpath(image))) continue;  // nothing recorded: the image is in no list
        if (upload_lists) {
            // The three tests are independent, so an image lands in each list whose test it
            // passes.
            if (success_upload(image)) lists.uploaded.push_back(image);
            if (failed_upload(image)) lists.failed_uploads.push_back(image);
            if (preform_upload(image)) lists.to_be_uploaded.push_back(image);
        }
        if (duplicates && is_duplicate(image)) lists.duplicates.push_back(image);
        for (std::size_t i = 0; i < lists.process_counts.size(); ++i) {
            const char* process = SUMMARY_PROCESSES[i].second;
            // A step with neither status adds to neither count, so the two can sum to less than
            // the number of images.
            if (process_status(image, process, ProcessStatus::failed)) ++lists.process_counts[i].first;
            if (process_status(image, process, ProcessStatus::success)) ++lists.process_counts[i].second;
        }
    }
    if (upload_lists) {
        // Goes over the full list, so with skip_subfolders an image from a subfolder can appear
        // here and in no other upload list.
        for (const auto& image : all) {
            if (preform_finalize(image)) lists.to_be_finalized.push_back(image);
        }
    }
    if (wanted.all_images) lists.all_images = std::move(all);
    return lists;
}

// The same JSON is printed, passed to ipc::send and, if asked for, saved. Saving comes last, so a
// save that fails with a runtime error costs only the file.
void print_summary(const std::string& import_path, const ImportLists& lists, bool save_as_json) {
    const Json summary = import_summary(lists);
    Message() << "Import summary for import path " << import_path << ":";
    Message() << json_property_text(summary);
    ipc::send("summary", summary);
    if (save_as_json) save_beside_images(summary, join_path(import_path, SUMMARY_FILE), "summary");
}

// Unlike the summary, this list is not passed to ipc::send.
void print_status_list(const std::string& import_path, const ImportLists& lists, bool save_as_json) {
    const Json status_list = image_status_list(lists);
    print_line("");
    Message() << "List of file status for import path " << import_path << " :";
    Message() << json_property_text(status_list);
    if (save_as_json)
        save_beside_images(status_list, join_path(import_path, STATUS_LIST_FILE), "image status list");
}

}  // namespace vorlane
