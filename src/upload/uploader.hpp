#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json_format.hpp"
#include "service/retry.hpp"
#include "upload/sequence_archive.hpp"

namespace vorlane {

class ProgressBar;

// What packing the sequences of an upload needs from the image parameters (each image's upload
// parameters with its image description added). Only the first image's record is kept whole: one
// capture time per image keeps memory small on imports of tens of thousands of images.
struct ImageParams {
    Json first;                                                  // the first image of the whole upload, path order
    std::unordered_map<std::string, std::string> capture_times;  // VORCaptureTime by image path
};

// One sequence ready to be packed and sent.
struct PreparedSequence {
    std::string uuid;                            // the sequence key
    std::vector<std::string> images;             // in capture order; equal times keep path order
    std::string root_dir;                        // the common folder; archive names are relative to it
    std::optional<std::string> recorded_handle;  // an earlier run's upload, sent but maybe not finished
    // Images that an earlier run sent in a sequence the service finished, but had not marked uploaded yet
    // when it stopped: they are marked, never sent again. `images` holds the others.
    std::vector<std::string> finished_earlier;
    std::map<std::string, Json> finished_records;  // by image: the file handle and cluster of that sequence
};

// The images of a sequence in capture order and their common folder, with the file handle an earlier
// run recorded for exactly these unchanged files, and the images set aside that an earlier run sent in a
// sequence the service finished. Throws when the images have no common folder.
PreparedSequence prepare_sequence(const std::vector<std::string>& file_list, const std::string& sequence_uuid,
                                  const ImageParams& file_params);

// What every sequence of one upload shares.
struct SequenceUploadSettings {
    std::string token;                    // the user's upload token
    std::string user_name;                // whose token it is, named when the service refuses it
    std::optional<Json> organization_id;  // from the first image of the whole upload
    bool dry_run = false;                 // send, but neither finish nor record
    RetryPolicy retry;                    // attempts in all for each sequence
    bool keep_handles = false;            // keep the file handle of a finish that may have reached the service
    bool hold_lines = false;              // print each sequence's message lines together (sequences side by side)
    // With sequences side by side: the bar of the whole upload, counting the bytes of the images sent.
    ProgressBar* overall = nullptr;
};

// The bytes of the images a sequence packs, the share of the sequence in the bar of the whole upload.
std::uint64_t packed_bytes(const PreparedSequence& sequence);

// The settings from the first image's record: the user's upload token (signing the user in when the
// credentials store does not know the user yet) and the organization.
SequenceUploadSettings sequence_upload_settings(const ImageParams& file_params);

// A sequence that could not be uploaded for a reason that may pass (the service or the line failing
// for a while), after its attempts were used up; its images are marked upload_failed. A later sequence
// may still succeed.
class PassingUploadFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Marks the images an earlier run left finished but unmarked, then sends the sequence's archive through
// the resumable upload, retrying passing failures within the attempts of the settings, and finishes it:
// the finished sequence is recorded on every image before any is marked uploaded and finalized. With a
// recorded handle (and no archive) it only finishes that upload. A failed send or finish marks the images
// upload_failed (not in a dry run, which stops after sending) and throws.
void upload_sequence_v4(const PreparedSequence& sequence, const SequenceArchive* archive,
                        const SequenceUploadSettings& settings);

}  // namespace vorlane
