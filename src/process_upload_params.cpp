/*
 * Answers any call by throwing NotBuilt with the step's name.
 */
#include "process_upload_params.hpp"

#include "error.hpp"

namespace vorlane {

void process_upload_params(const ProcessUploadParamsArgs&) { throw NotBuilt("process_upload_params"); }

}  // namespace vorlane
