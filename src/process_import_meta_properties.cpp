/*
 * Throws NotBuilt with the step's name, whatever the arguments hold.
 */
#include "process_import_meta_properties.hpp"

#include "error.hpp"

namespace vorlane {

void process_import_meta_properties(const ProcessImportMetaPropertiesArgs&) { throw NotBuilt("process_import_meta_properties"); }

}  // namespace vorlane
