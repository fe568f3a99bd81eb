#include "commands/processing_steps.hpp"

#include <iostream>

#include "commands/step_args.hpp"

namespace vorlane {

void run_processing_steps(const OptionRecord& args) {
    process_user_properties(user_properties_args(args));
    process_import_meta_properties(import_meta_properties_args(args));
    process_geotag_properties(geotag_properties_args(args));
    process_sequence_properties(sequence_properties_args(args));
    process_upload_params(upload_params_args(args));
    insert_VORJson(insert_VORJson_args(args));
    std::cout << "Process done." << std::endl;
}

}  // namespace vorlane
