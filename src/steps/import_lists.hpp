#pragma once
// The images of an import path sorted into lists by what their log roots record, and the summary and
// status list printed from them.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vorlane {

struct ImportLists {
    std::vector<std::string> uploaded;
    std::vector<std::string> failed_uploads;
    std::vector<std::string> to_be_finalized;
    std::vector<std::string> to_be_uploaded;
    std::vector<std::string> all_images;
    std::vector<std::string> duplicates;
    // (failed, success) of each step of the summary's steps, in its order.
    std::vector<std::pair<std::size_t, std::size_t>> process_counts;
};

// The lists a run needs.
struct WantedLists {
    bool upload_states = false;  // uploaded, failed, to be finalized, to be uploaded
    bool duplicates = false;
    bool all_images = false;       // every image below the import path
    bool step_counts = false;      // the failures and successes of each step, for the summary
    bool skip_subfolders = false;  // most lists leave out subfolders; the finalisation list and the total never do
};

// The lists, from one walk of the tree: the single-image tests sort each image of the walk into its lists,
// as the scans of the log store would, without walking the tree once per list.
ImportLists import_lists(const std::string& import_path, const WantedLists& wanted);

// Prints the summary of the lists and sends it as an event; saves it beside the images when asked.
void print_summary(const std::string& import_path, const ImportLists& lists, bool save_as_json);
// Prints the status list of the images; saves it beside the images when asked.
void print_status_list(const std::string& import_path, const ImportLists& lists, bool save_as_json);

}  // namespace vorlane
