#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

inline constexpr std::int64_t MIN_CHUNK_SIZE = 1048576;   // bytes (1 MiB)
inline constexpr std::int64_t MAX_CHUNK_SIZE = 33554432;  // bytes (32 MiB)
// The start of the names of the archive folders in the system's temporary folder.
inline constexpr std::string_view ARCHIVE_FOLDER_PREFIX = "vorlane_upload_";

// About one image per chunk: the archive size over the number of images, kept within
// MIN_CHUNK_SIZE..MAX_CHUNK_SIZE.
std::int64_t sequence_chunk_size(std::int64_t entity_size, std::size_t image_count);

// "hmh_dwkzu_" and the MD5 digest of the file in lower-case hex, read in blocks of `block_size` bytes.
std::string upload_session_key(const std::string& archive_path, std::int64_t block_size);

// The zip archive of one sequence, in a private folder under the system's temporary folder that is
// removed with it, whatever happens.
class SequenceArchive {
public:
    // Packs the images in the given order, each deflated at deflate's default level (zlib's 6) from its processed
    // copy when there is one, named relative to `root_dir` and dated with the packed file's modification
    // time, then takes its digest. The same unchanged files give the same bytes. Setting `cancel` stops
    // the packing with an error.
    SequenceArchive(const std::vector<std::string>& images, const std::string& root_dir,
                    const std::atomic<bool>* cancel = nullptr);
    ~SequenceArchive();
    SequenceArchive(const SequenceArchive&) = delete;
    SequenceArchive& operator=(const SequenceArchive&) = delete;

    std::string path() const { return folder_ + "/sequence.zip"; }
    std::int64_t size() const { return size_; }
    const std::string& session_key() const { return session_key_; }

private:
    std::string folder_;
    std::int64_t size_ = 0;
    std::string session_key_;
};

// Removes the archive folders that killed runs of this user left in the system's temporary folder (they
// can hold hundreds of megabytes), naming each when verbose; folders of running processes stay.
void remove_left_over_archive_folders(bool verbose);

// The file packed for an image: its processed copy when there is one, else the image itself.
std::string packed_file(const std::string& image);

}  // namespace vorlane
