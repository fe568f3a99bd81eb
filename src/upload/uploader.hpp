#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json_format.hpp"

namespace vorlane {

inline constexpr std::int64_t MIN_CHUNK_SIZE = 1048576;   // bytes (1 MiB)
inline constexpr std::int64_t MAX_CHUNK_SIZE = 33554432;  // bytes (32 MiB)

// What packing the sequences of an upload needs from the image parameters (each image's upload
// parameters with its image description added). Only the first image's record is kept whole: one
// capture time per image keeps memory small on imports of tens of thousands of images.
struct ImageParams {
    Json first;                                                  // the first image of the whole upload, path order
    std::unordered_map<std::string, std::string> capture_times;  // VORCaptureTime by image path
};

// About one image per chunk: the archive size over the number of images, kept within
// MIN_CHUNK_SIZE..MAX_CHUNK_SIZE.
std::int64_t sequence_chunk_size(std::int64_t entity_size, std::size_t image_count);

// "hmh_dwkzu_" and the MD5 digest of the file in lower-case hex, read in blocks of `block_size` bytes.
std::string upload_session_key(const std::string& archive_path, std::int64_t block_size);

// Packs the images of one sequence in capture order into a temporary zip archive, sends it through the
// resumable upload and finishes it, then marks every image uploaded and finalized. A failed send or
// finish marks them upload_failed (not in a dry run, which stops after sending) and throws; the
// temporary archive is gone on every path.
void upload_sequence_v4(const std::vector<std::string>& file_list, const std::string& sequence_uuid,
                        const ImageParams& file_params, bool dry_run);

}  // namespace vorlane
