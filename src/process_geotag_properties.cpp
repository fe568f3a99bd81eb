/*
 * Answers any call by throwing NotBuilt with the step's name.
 */
#include "process_geotag_properties.hpp"

#include "error.hpp"

namespace vorlane {

void process_geotag_properties(const ProcessGeotagPropertiesArgs&) { throw NotBuilt("process_geotag_properties"); }

}  // namespace vorlane
