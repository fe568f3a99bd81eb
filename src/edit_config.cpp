/*
 * Defines edit_config, which throws NotBuilt whatever arguments it receives.
 */
#include "edit_config.hpp"

#include "error.hpp"

namespace vorlane {

void edit_config(const EditConfigArgs&) { throw NotBuilt("edit_config"); }

}  // namespace vorlane
