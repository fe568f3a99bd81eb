/*
 * Declares the post processing step, its options and a check that tells from the options alone
 * whether a run writes.
 */
#pragma once

#include <optional>
#include <string>

namespace vorlane {

struct PostProcessArgs {
    std::optional<std::string> import_path;
    std::optional<std::string> split_import_path;
    std::optional<std::string> video_import_path;
    bool summarize = false;
    // Turns on the three move flags below, whatever they were set to.
    bool move_all_images = false;
    bool move_duplicates = false;
    bool move_uploaded = false;
    bool move_sequences = false;
    // Has an effect only with summarize or list_file_status.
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

}  // namespace vorlane
