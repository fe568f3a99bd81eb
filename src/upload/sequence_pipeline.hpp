#pragma once

#include <string>
#include <vector>

#include "upload/uploader.hpp"

namespace vorlane {

struct SequenceGroup {
    std::string key;                  // the sequence key
    std::vector<std::string> images;  // in path order
};

struct SequencePipelineOptions {
    int senders = 1;  // sequences sent at once
    bool dry_run = false;
    RetryPolicy retry;
    bool keep_going = false;  // a sequence that fails for a passing reason does not end the upload
};

// Packs and sends the sequences in order. While a sequence is sent, the next ones are packed on the other
// cores; up to `senders` sequences are sent at once. A sequence's failure is raised at its turn: the first
// one ends the upload once the sequences already being sent are done, except, with `keep_going`, a
// passing failure, which is printed on standard error before the upload goes on. Returns the number of
// sequences that failed so.
int upload_sequences(const std::vector<SequenceGroup>& groups, const ImageParams& file_params,
                     const SequencePipelineOptions& options);

}  // namespace vorlane
