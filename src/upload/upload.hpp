// upload/: the upload step: choosing and grouping images, packing sequences, sending and finishing them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "upload/sequence_pipeline.hpp"
#include "upload/upload_selection.hpp"

namespace vorlane {

inline constexpr std::int64_t MAX_UPLOAD_THREADS = 64;
inline constexpr std::int64_t MAX_UPLOAD_ATTEMPTS = 100;

struct UploadArgs {
    std::optional<std::string> import_path;
    bool skip_subfolders = false;
    std::optional<std::int64_t> number_threads;  // sequences sent at once; absent: 1
    std::optional<std::int64_t> max_attempts;    // attempts in all for each sequence; absent: 1
    std::optional<std::string> video_import_path;
    bool dry_run = false;
    bool verbose = false;
};

// Sends every processed image of the import path that is not uploaded yet, one archive per sequence,
// and records the outcome per image. Returns the sequences sent.
std::vector<SequenceGroup> upload(const UploadArgs& args);

// "Done uploading <n> images."
void print_summary(const std::vector<std::string>& file_list);

}  // namespace vorlane
