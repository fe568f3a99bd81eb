#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorlane {

struct PostProcessArgs {
    std::optional<std::string> import_path;
    std::optional<std::string> split_import_path;
    std::optional<std::string> video_import_path;
    bool summarize = false;
    bool move_all_images = false;
    bool move_duplicates = false;
    bool move_uploaded = false;
    bool move_sequences = false;
    bool save_as_json = false;
    bool list_file_status = false;
    bool push_images = false;
    bool skip_subfolders = false;
    bool verbose = false;
    bool save_local_mapping = false;
};

void post_process(const PostProcessArgs& args);
// Whether post_process writes anything (moves, saved summaries, markers) with these options.
bool post_process_writes(const PostProcessArgs& args);

// Where a moved image goes below the split path: its state folders ("duplicates", "uploaded", ...) in
// order, and its sequence folder ("1", "2", ...; empty when it has none).
struct Destination {
    std::vector<std::string> categories;
    std::string sequence_folder;
};

// Image path to destination, in the order in which the images got their entries.
class DestinationMapping {
public:
    // The image's entry, made (empty) at the end when the image has none yet.
    Destination& operator[](const std::string& image);
    const std::vector<std::pair<std::string, Destination>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, Destination>> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

// Gives every image of `total_files` whose sequence record names a sequence the folder of that sequence:
// sequences are numbered 1, 2, 3 ... in the order in which they first occur in the list.
DestinationMapping map_images_to_sequences(DestinationMapping destination_mapping,
                                           const std::vector<std::string>& total_files);

// (path relative to the import path, VORPhotoUUID) of every image whose photo identifier is known.
std::vector<std::pair<std::string, std::string>> get_local_mapping(const std::string& import_path);

// `<parent>/<name>_vorlane_image_uuid_to_local_path_mapping.csv` beside the import folder.
std::string local_mapping_path(const std::string& import_path);

}  // namespace vorlane
