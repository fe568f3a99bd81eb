/*
 * Runs the image steps of the batch commands in a fixed order on one option record, each step with
 * its own arguments drawn from it.
 */
#include "commands/processing_steps.hpp"

#include "base/console.hpp"
#include "base/error.hpp"
#include "commands/step_args.hpp"

namespace vorlane {

std::size_t run_processing_steps(const OptionRecord& args) {
    process_user_properties(user_properties_args(args));
    process_import_meta_properties(import_meta_properties_args(args));
    process_geotag_properties(geotag_properties_args(args));
    process_sequence_properties(sequence_properties_args(args));
    process_upload_params(upload_params_args(args));
    // The count is returned instead of thrown, so that a caller can finish its remaining work
    // first.
    const std::size_t unwritten = insert_VORJson(insert_VORJson_args(args));
    Message() << "Process done.";
    return unwritten;
}

void stop_if_images_unwritten(std::size_t unwritten) {
    if (unwritten > 0) throw RunStopped();
}

}  // namespace vorlane
