#pragma once

#include <optional>
#include <string>
#include <vector>

#include "upload/sequence_pipeline.hpp"

namespace vorlane {

struct RunSummaryArgs {
    std::string import_path;  // the folder the run worked on
    bool skip_subfolders = false;
    // The sequences this run sent, when it uploaded.
    std::optional<std::vector<SequenceGroup>> sent;
    bool dry_run = false;
    // What the command was given, so that the command it proposes next can be run as it is shown.
    std::optional<std::string> user_name;
    std::optional<std::string> geotag_source_path;  // the trace, when one was given
};

// The closing lines of a run, read from the log store: images found, written and left out by reason;
// the sequences ready or uploaded, with their folders; and the command to run next.
std::vector<std::string> run_summary_lines(const RunSummaryArgs& args);
void print_run_summary(const RunSummaryArgs& args);

}  // namespace vorlane
