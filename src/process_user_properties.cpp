/*
 * Answers any call by throwing NotBuilt with the step's name.
 */
#include "process_user_properties.hpp"

#include "error.hpp"

namespace vorlane {

void process_user_properties(const ProcessUserPropertiesArgs&) { throw NotBuilt("process_user_properties"); }

}  // namespace vorlane
