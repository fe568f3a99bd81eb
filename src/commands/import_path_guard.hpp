#pragma once

#include <memory>

#include "base/option_record.hpp"
#include "log_store/import_path_lock.hpp"

namespace vorlane {

// The lock of the folder a writing command works under, taken before its first step: the import path
// when one is given, else the folder of the videos (their frames are sampled below it). A second run on
// that folder stops with status 1; a command that only reads takes no lock and runs beside it.
std::unique_ptr<ImportPathLock> lock_import_path(const OptionRecord& args);

}  // namespace vorlane
