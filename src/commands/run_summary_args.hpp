#pragma once

#include <optional>
#include <vector>

#include "base/option_record.hpp"
#include "preview/run_summary.hpp"

namespace vorlane {

// The summary of a run on the folder the command worked on (the import path, or the folder of the frames
// sampled from videos); `sent` when the command uploads.
RunSummaryArgs run_summary_args(const OptionRecord& args,
                                std::optional<std::vector<SequenceGroup>> sent = std::nullopt);

// Uploads; when the upload stops the run after its own message, the summary still says what is left
// and why before the run ends.
std::vector<SequenceGroup> upload_then_summary_on_stop(const OptionRecord& args);

}  // namespace vorlane
