/*
 * Throws NotBuilt with the step's name, whatever the arguments hold.
 */
#include "process_sequence_properties.hpp"

#include "error.hpp"

namespace vorlane {

void process_sequence_properties(const ProcessSequencePropertiesArgs&) { throw NotBuilt("process_sequence_properties"); }

}  // namespace vorlane
