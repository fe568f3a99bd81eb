#pragma once
// Moving images with their log roots into folders by state and by sequence below a split path.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "steps/import_lists.hpp"

namespace vorlane {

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

// The folders images are moved into.
struct ImageMoves {
    bool duplicates = false;       // "duplicates"
    bool by_upload_state = false;  // "uploaded", "failed_upload", "uploaded_not_finalized", "to_be_uploaded"
    bool sequences = false;        // "1", "2", ... by sequence
};

// Moves the images of the lists into `split_path`, keeping their folders below the import path; an image
// whose destination is taken stays. Throws RunStopped when the split path is no folder.
void move_images(const std::string& import_path, const std::string& split_path, const ImportLists& lists,
                 const ImageMoves& moves);

}  // namespace vorlane
