#include "steps/process_csv.hpp"

#include "base/error.hpp"

namespace vorlane {

void process_csv(const ProcessCsvArgs&) { throw NotBuilt("process_csv"); }

}  // namespace vorlane
