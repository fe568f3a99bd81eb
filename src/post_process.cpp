/*
 * Checks whether any post processing action was requested: with none it prints a notice and
 * returns normally, and with at least one it throws NotBuilt without performing anything.
 */
#include "post_process.hpp"

#include <iostream>

#include "error.hpp"

namespace vorlane {

void post_process(const PostProcessArgs& args) {
    const bool any_action = args.summarize || args.move_all_images || args.list_file_status ||
                            args.push_images || args.move_duplicates || args.move_uploaded ||
                            args.save_local_mapping || args.move_sequences;
    if (!any_action) {
        std::cout << "No post processing action specified." << std::endl;
        return;
    }
    throw NotBuilt("post_process");
}

}  // namespace vorlane
