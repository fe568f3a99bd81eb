/*
 * Runs the chosen actions on an import folder in a fixed order: mapping file, finalization flags,
 * summary, status list and moves. The last three share one set of lists, read once and limited to
 * what the options need.
 */
#include "steps/post_process.hpp"

#include "base/console.hpp"
#include "log_store/processing.hpp"
#include "log_store/step_import_path.hpp"
#include "steps/image_moves.hpp"
#include "steps/import_lists.hpp"
#include "steps/local_mapping.hpp"

namespace vorlane {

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
    // Expanded in the copy before the lists are chosen, since both the wanted lists and the moves
    // below look at the three single flags.
    if (args.move_all_images) args.move_sequences = args.move_duplicates = args.move_uploaded = true;
    const std::string import_path = step_import_path(args.import_path, args.video_import_path);

    if (args.save_local_mapping) save_local_mapping(import_path);
    if (args.push_images)
        flag_finalization(get_success_only_manual_upload_file_list(import_path, args.skip_subfolders),
                          "Pushing images");

    WantedLists wanted;
    wanted.upload_states = args.summarize || args.list_file_status || args.move_uploaded;
    wanted.duplicates = args.summarize || args.move_duplicates || args.list_file_status;
    wanted.all_images = args.summarize || args.move_sequences;
    wanted.step_counts = args.summarize;
    wanted.skip_subfolders = args.skip_subfolders;
    const ImportLists lists = import_lists(import_path, wanted);
    if (args.summarize) print_summary(import_path, lists, args.save_as_json);
    if (args.list_file_status) print_status_list(import_path, lists, args.save_as_json);
    // Moves come last, so the summary and status list are printed while the images are still where
    // the lists found them.
    if (args.move_sequences || args.move_duplicates || args.move_uploaded) {
        const ImageMoves moves{args.move_duplicates, args.move_uploaded, args.move_sequences};
        // Without a split import path, the import path itself takes its place.
        move_images(import_path, args.split_import_path.value_or(import_path), lists, moves);
    }
}

}  // namespace vorlane
