/*
 * Answers any call by throwing NotBuilt with the command's name.
 */
#include "process_csv.hpp"

#include "error.hpp"

namespace vorlane {

void process_csv(const ProcessCsvArgs&) { throw NotBuilt("process_csv"); }

}  // namespace vorlane
