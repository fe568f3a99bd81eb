#include "steps/post_process.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/console.hpp"
#include "base/description_record.hpp"
#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/file_move.hpp"
#include "base/ipc.hpp"
#include "base/path_parts.hpp"
#include "base/progress_bar.hpp"
#include "base/utils.hpp"
#include "exif/exif_read.hpp"
#include "log_store/processing.hpp"
#include "log_store/step_import_path.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

constexpr const char* SUMMARY_FILE = "vorlane_import_summary.json";
constexpr const char* STATUS_LIST_FILE = "vorlane_import_image_status_list.json";
constexpr const char* LOCAL_MAPPING_SUFFIX = "_vorlane_image_uuid_to_local_path_mapping.csv";

// The summary names each step; the import metadata step is counted under a shorter name.
const std::pair<const char*, const char*> SUMMARY_PROCESSES[] = {
    {"user_process", USER_PROCESS},
    {"import_meta_process", IMPORT_META_DATA_PROCESS},
    {"geotag_process", GEOTAG_PROCESS},
    {"sequence_process", SEQUENCE_PROCESS},
    {"upload_params_process", UPLOAD_PARAMS_PROCESS},
    {"vorlane_image_description", IMAGE_DESCRIPTION_PROCESS},
};

// The image path below the (absolute) import path, without a leading separator.
std::string relative_to(const std::string& image, const std::string& absolute_import) {
    if (!image.starts_with(absolute_import)) return image;
    std::string relative = image.substr(absolute_import.size());
    if (relative.starts_with('/')) relative.erase(0, 1);
    return relative;
}

// A path as JSON text: file names need not be UTF-8.
Json path_list(const std::vector<std::string>& paths) {
    Json out = Json::array();
    for (const auto& path : paths) out.push_back(force_decode(path));
    return out;
}

// --- the lists of the import path ---

struct ImportLists {
    std::vector<std::string> uploaded;
    std::vector<std::string> failed_uploads;
    std::vector<std::string> to_be_finalized;
    std::vector<std::string> to_be_uploaded;
    std::vector<std::string> all_images;
    std::vector<std::string> duplicates;
    // (failed, success) of each step of SUMMARY_PROCESSES, in its order.
    std::vector<std::pair<std::size_t, std::size_t>> process_counts;
};

// The lists the actions need, from one walk of the tree: the single-image tests sort each image of the
// walk into its lists, as the scans of the log store would, without walking the tree once per list.
ImportLists import_lists(const std::string& import_path, const PostProcessArgs& args) {
    ImportLists lists;
    const bool upload_lists = args.summarize || args.list_file_status || args.move_uploaded;
    const bool duplicates = args.summarize || args.move_duplicates || args.list_file_status;
    if (!upload_lists && !duplicates && !args.move_sequences) return lists;
    std::vector<std::string> all = get_total_file_list(import_path, false);
    // Most lists leave out subfolders when asked to; the finalisation list and the total never do.
    std::vector<std::string> listed_only;
    if (args.skip_subfolders) listed_only = get_total_file_list(import_path, true);
    const std::vector<std::string>& scoped = args.skip_subfolders ? listed_only : all;
    if (args.summarize) lists.process_counts.assign(std::size(SUMMARY_PROCESSES), {0, 0});

    for (const auto& image : scoped) {
        if (!is_folder_following_links(log_rootpath(image)))
            continue;  // nothing recorded: the image is in no list
        if (upload_lists) {
            if (success_upload(image)) lists.uploaded.push_back(image);
            if (failed_upload(image)) lists.failed_uploads.push_back(image);
            if (preform_upload(image)) lists.to_be_uploaded.push_back(image);
        }
        if (duplicates && is_duplicate(image)) lists.duplicates.push_back(image);
        for (std::size_t i = 0; i < lists.process_counts.size(); ++i) {
            const char* process = SUMMARY_PROCESSES[i].second;
            if (process_status(image, process, "failed")) ++lists.process_counts[i].first;
            if (process_status(image, process, "success")) ++lists.process_counts[i].second;
        }
    }
    if (upload_lists) {
        for (const auto& image : all) {
            if (preform_finalize(image)) lists.to_be_finalized.push_back(image);
        }
    }
    if (args.summarize || args.move_sequences) lists.all_images = std::move(all);
    return lists;
}

Json import_summary(const ImportLists& lists) {
    Json summary = Json::object();
    summary["total images"] = lists.all_images.size();
    summary["upload summary"] = Json{{"successfully uploaded", lists.uploaded.size()},
                                     {"failed uploads", lists.failed_uploads.size()},
                                     {"uploaded to be finalized", lists.to_be_finalized.size()}};
    Json processes = Json::object();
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

void print_summary(const std::string& import_path, const ImportLists& lists, const PostProcessArgs& args) {
    const Json summary = import_summary(lists);
    Message() << "Import summary for import path " << import_path << ":";
    Message() << json_property_text(summary);
    ipc::send("summary", summary);
    if (!args.save_as_json) return;
    const std::string file = join_path(import_path, SUMMARY_FILE);
    try {
        save_json(summary, file);
    } catch (const std::runtime_error& error) {
        Message() << "Could not save summary into json at " << file << ", due to " << error.what();
    }
}

void print_status_list(const std::string& import_path, const ImportLists& lists, const PostProcessArgs& args) {
    const Json status_list = image_status_list(lists);
    print_line("");
    Message() << "List of file status for import path " << import_path << " :";
    Message() << json_property_text(status_list);
    if (!args.save_as_json) return;
    const std::string file = join_path(import_path, STATUS_LIST_FILE);
    try {
        save_json(status_list, file);
    } catch (const std::runtime_error& error) {
        Message() << "Could not save image status list into json at " << file << ", due to " << error.what();
    }
}

// --- the local mapping file ---

// A CSV field, quoted only when it holds the delimiter, a quote or a line break.
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The photo identifier written into the image's EXIF description, or empty.
std::string identifier_from_exif(const std::string& image) {
    std::string description = "{}";
    try {
        description = ExifRead(image).extract_image_description();
    } catch (const ExifError&) {
        // An image whose EXIF data cannot be read has no description.
    }
    Json record = parse_json_text(description);
    if (record.is_discarded()) {
        Message() << "Warning, failed to JSON decoding image description " << description << " from " << image;
        record = Json::object();
    }
    if (record.is_object() && record.contains(VOR_PHOTO_UUID)) return json_value_text(record[VOR_PHOTO_UUID]);
    Message() << "Warning, image " << image
              << " EXIF does not contain vorlane image description and vorlane_image_description.json log file "
                 "does not exist. Try to process the image using vorlane_tools.";
    return "";
}

std::string photo_identifier(const std::string& image) {
    const std::string description_file = property_file(log_rootpath(image), IMAGE_DESCRIPTION_PROCESS);
    if (!exists_not_following_links(description_file)) return identifier_from_exif(image);
    const Json description = load_json(description_file);
    if (description.is_object() && description.contains(VOR_PHOTO_UUID))
        return json_value_text(description[VOR_PHOTO_UUID]);
    Message() << "Error, photo uuid not in vorlane_image_description.json log file.";
    return "";
}

void save_local_mapping(const std::string& import_path) {
    std::string text;
    for (const auto& [relative, identifier] : get_local_mapping(import_path))
        text += csv_field(relative) + "," + csv_field(identifier) + "\r\n";
    write_file_atomically(local_mapping_path(import_path), text);
}

// --- moving images ---

std::string destination_path(const std::string& image, const Destination& destination,
                             const std::string& split_path, const std::string& absolute_import) {
    std::string path = split_path;
    for (const auto& category : destination.categories) path = join_path(path, category);
    path = join_path(path, folder_of(relative_to(image, absolute_import)));
    path = join_path(path, destination.sequence_folder);
    return join_path(path, name_of(image));
}

// Moves the image and its log root. Nothing is replaced: an image whose destination (or destination log
// root) is taken already stays where it is.
void move_image(const std::string& image, const std::string& destination) {
    const std::string log_root = log_rootpath(image);
    const std::string destination_log_root = log_rootpath(destination);
    const bool has_log_root = is_folder_following_links(log_root);
    if (exists_not_following_links(destination) ||
        (has_log_root && exists_not_following_links(destination_log_root))) {
        Message() << "Warning, " << destination << " already exists, image " << image << " is not moved.";
        return;
    }
    fs::create_directories(folder_of(destination));
    move_path(image, destination);
    if (!has_log_root) return;
    fs::create_directories(folder_of(destination_log_root));
    move_path(log_root, destination_log_root);
}

DestinationMapping destination_mapping(const ImportLists& lists, const PostProcessArgs& args) {
    DestinationMapping mapping;
    if (args.move_duplicates) {
        for (const auto& image : lists.duplicates) mapping[image].categories = {"duplicates"};
    }
    if (args.move_uploaded) {
        const std::pair<const std::vector<std::string>*, const char*> states[] = {
            {&lists.uploaded, "uploaded"},
            {&lists.failed_uploads, "failed_upload"},
            {&lists.to_be_finalized, "uploaded_not_finalized"},
            {&lists.to_be_uploaded, "to_be_uploaded"},
        };
        for (const auto& [images, category] : states) {
            for (const auto& image : *images) mapping[image].categories.push_back(category);
        }
    }
    if (args.move_sequences) mapping = map_images_to_sequences(std::move(mapping), lists.all_images);
    return mapping;
}

void move_images(const std::string& import_path, const ImportLists& lists, const PostProcessArgs& args) {
    const std::string split_path = args.split_import_path.value_or(import_path);
    if (!is_folder_following_links(split_path)) {
        Message() << "Split import path " << split_path << " does not exist.";
        throw RunStopped();
    }
    const std::string absolute_import = absolute_path(import_path);
    const DestinationMapping mapping = destination_mapping(lists, args);
    for (const auto& [image, destination] : mapping.entries())
        move_image(image, destination_path(image, destination, split_path, absolute_import));
}

}  // namespace

Destination& DestinationMapping::operator[](const std::string& image) {
    const auto [found, added] = index_.try_emplace(image, entries_.size());
    if (added) entries_.emplace_back(image, Destination{});
    return entries_[found->second].second;
}

DestinationMapping map_images_to_sequences(DestinationMapping destination_mapping,
                                           const std::vector<std::string>& total_files) {
    // Numbered by first occurrence, so the images of one sequence share one folder even where another
    // sequence's images lie between them in the sorted list.
    std::map<std::string, std::size_t> sequence_numbers;
    ProgressBar bar("Reading sequence information stored in log files", total_files.size());
    for (const auto& image : total_files) {
        const std::string record_file = property_file(log_rootpath(image), SEQUENCE_PROCESS);
        std::string sequence;
        if (exists_not_following_links(record_file)) {
            const Json record = load_json(record_file);
            const auto uuid = record.is_object() ? record.find(VOR_SEQUENCE_UUID) : record.end();
            if (uuid != record.end() && !uuid->is_null()) sequence = json_value_text(*uuid);
        }
        if (sequence.empty()) {
            Message() << "VORSequenceUUID could not be read for image " << image;
        } else {
            const auto number = sequence_numbers.try_emplace(sequence, sequence_numbers.size() + 1).first->second;
            destination_mapping[image].sequence_folder = std::to_string(number);
        }
        bar.advance();
    }
    return destination_mapping;
}

std::vector<std::pair<std::string, std::string>> get_local_mapping(const std::string& import_path) {
    const std::string absolute_import = absolute_path(import_path);
    const std::vector<std::string> images = get_total_file_list(import_path, false);
    std::vector<std::pair<std::string, std::string>> pairs;
    ProgressBar bar("Reading image uuids", images.size());
    for (const auto& image : images) {
        std::string identifier = photo_identifier(image);
        if (!identifier.empty()) pairs.emplace_back(relative_to(image, absolute_import), std::move(identifier));
        bar.advance();
    }
    return pairs;
}

std::string local_mapping_path(const std::string& import_path) {
    const std::string absolute_import = absolute_path(import_path);
    return join_path(folder_of(absolute_import), name_of(absolute_import) + LOCAL_MAPPING_SUFFIX);
}

bool post_process_writes(const PostProcessArgs& args) {
    return args.move_all_images || args.move_duplicates || args.move_uploaded || args.move_sequences ||
           args.push_images || args.save_local_mapping ||
           (args.save_as_json && (args.summarize || args.list_file_status));
}

void post_process(const PostProcessArgs& given) {
    const bool any_action = given.summarize || given.move_all_images || given.list_file_status ||
                            given.push_images || given.move_duplicates || given.move_uploaded ||
                            given.save_local_mapping || given.move_sequences;
    if (!any_action) {
        Message() << "No post processing action specified.";
        return;
    }
    PostProcessArgs args = given;
    if (args.move_all_images) args.move_sequences = args.move_duplicates = args.move_uploaded = true;
    const std::string import_path = step_import_path(args.import_path, args.video_import_path);

    if (args.save_local_mapping) save_local_mapping(import_path);
    if (args.push_images)
        flag_finalization(get_success_only_manual_upload_file_list(import_path, args.skip_subfolders),
                          "Pushing images");

    const ImportLists lists = import_lists(import_path, args);
    if (args.summarize) print_summary(import_path, lists, args);
    if (args.list_file_status) print_status_list(import_path, lists, args);
    if (args.move_sequences || args.move_duplicates || args.move_uploaded) move_images(import_path, lists, args);
}

}  // namespace vorlane
