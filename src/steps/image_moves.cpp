/*
 * Sorts images into folders below a split path. The import lists are first turned into a mapping
 * from image to state folders and sequence folder, and only then is anything moved, one entry
 * after another, each image followed by its log root. The sequence names are read from those log
 * roots, so the mapping has to be complete before the first move. An image that gets no entry is
 * not touched.
 */
#include "steps/image_moves.hpp"

#include <filesystem>
#include <map>

#include "base/console.hpp"
#include "base/description_record.hpp"
#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/file_move.hpp"
#include "base/json_format.hpp"
#include "base/path_parts.hpp"
#include "base/progress_bar.hpp"
#include "log_store/processing.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

// For image /in/a/x.jpg, import path /in, split path /out, category uploaded and sequence folder
// 2, the result is /out/uploaded/a/2/x.jpg.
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
    // Both places are checked before either move, so a taken log root also holds back the image.
    // It matters only if the image has a log root to bring.
    if (exists_not_following_links(destination) ||
        (has_log_root && exists_not_following_links(destination_log_root))) {
        Message() << "Warning, " << destination << " already exists, image " << image << " is not moved.";
        return;
    }
    fs::create_directories(folder_of(destination));
    move_path(image, destination);
    if (!has_log_root) return;
    fs::create_directories(folder_of(destination_log_root));
    forget_log_root(log_root);
    forget_log_root(destination_log_root);
    move_path(log_root, destination_log_root);
}

DestinationMapping destination_mapping(const ImportLists& lists, const ImageMoves& moves) {
    DestinationMapping mapping;
    if (moves.duplicates) {
        // Assigns where the states below append, so it must run first or it would wipe them. An
        // image that is both a duplicate and uploaded ends up under duplicates/uploaded.
        for (const auto& image : lists.duplicates) mapping[image].categories = {"duplicates"};
    }
    if (moves.by_upload_state) {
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
    // Works on all_images, so sequence folders are given only if that list was filled.
    if (moves.sequences) mapping = map_images_to_sequences(std::move(mapping), lists.all_images);
    return mapping;
}

}  // namespace

void move_images(const std::string& import_path, const std::string& split_path, const ImportLists& lists,
                 const ImageMoves& moves) {
    if (!is_folder_following_links(split_path)) {
        Message() << "Split import path " << split_path << " does not exist.";
        throw RunStopped();
    }
    const std::string absolute_import = absolute_path(import_path);
    const DestinationMapping mapping = destination_mapping(lists, moves);
    for (const auto& [image, destination] : mapping.entries())
        move_image(image, destination_path(image, destination, split_path, absolute_import));
}

// index_ holds positions, not pointers, because entries_ may move its elements as it grows. For
// the same reason a returned reference is good only until the next new image is added.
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
        // Reached alike with a missing file, a record that is no object, and an absent or null
        // member; the image then gets no sequence folder, and no entry if it had none.
        if (sequence.empty()) {
            Message() << "VORSequenceUUID could not be read for image " << image;
        } else {
            // The next number is worked out before the insertion and ignored for a known sequence:
            // sequences B, A, B get 1, 2, 1.
            const auto number = sequence_numbers.try_emplace(sequence, sequence_numbers.size() + 1).first->second;
            destination_mapping[image].sequence_folder = std::to_string(number);
        }
        bar.advance();
    }
    return destination_mapping;
}

}  // namespace vorlane
