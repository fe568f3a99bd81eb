#pragma once

#include "base/option_record.hpp"

namespace vorlane {

// The per-image steps of the batch commands, from the user properties to the insertion of the image
// description, then "Process done.".
void run_processing_steps(const OptionRecord& args);

}  // namespace vorlane
