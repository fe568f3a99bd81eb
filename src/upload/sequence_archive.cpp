/*
 * Packs the images of one sequence into a zip inside a private temporary folder, then takes the
 * file's size and a session key built from its MD5 digest. The constructor runs these steps in
 * that order, since the later ones read the file the first one wrote, and it deletes the folder if
 * one of them throws. The destructor deletes it otherwise. A separate sweep recognizes folders
 * left by ended processes through the process id that the constructor puts into the folder name.
 */
#include "upload/sequence_archive.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "base/console.hpp"
#include "base/file_io.hpp"
#include "base/progress_bar.hpp"
#include "log_store/processing.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

constexpr const char* SESSION_KEY_PREFIX = "hmh_dwkzu_";
constexpr zip_uint32_t DEFLATE_DEFAULT_LEVEL = 6;  // zlib's Z_DEFAULT_COMPRESSION

// The name of an image inside the archive: its path below the sequence folder, "/" between parts.
std::string entry_name(const std::string& image, const std::string& root_dir) {
    // Works on the path text alone, without looking at the disk or resolving links: "/a/b/c.jpg"
    // under "/a" gives "b/c.jpg".
    return fs::path(image).lexically_relative(root_dir).generic_string();
}

// Runs only when write_archive throws before its release(); discarding drops the queued entries
// without writing them.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

struct CompressingProgress {
    ProgressBar bar;
    std::uint64_t images;
};

// libzip reports the share of the archive written so far; the bar counts images.
void advance_compressing_bar(zip_t*, double progress, void* state) {
    auto* shown = static_cast<CompressingProgress*>(state);
    // The small addend makes up for rounding: 0.29 of 100 images computes as 28.999999999999996,
    // which would floor to 28 instead of 29.
    const auto done = static_cast<std::uint64_t>(std::floor(progress * static_cast<double>(shown->images) + 1e-9));
    if (done > shown->bar.count()) shown->bar.set(std::min(done, shown->images));
}

// A non-zero result makes libzip abandon the zip_close in progress. The flag is atomic because the
// pipeline sets it from a sending thread while a packing thread is in here.
int cancel_requested(zip_t*, void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; }

// libzip reads each file while it writes the archive, so no image is ever held whole in memory.
void write_archive(const std::string& archive_path, const std::vector<std::string>& images,
                   const std::string& root_dir, const std::atomic<bool>* cancel) {
    int error_code = 0;
    // ZIP_EXCL refuses a file that already exists. On failure there is no archive to ask for the
    // reason, so the text is built from the error code.
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(archive_path.c_str(), ZIP_CREATE | ZIP_EXCL, &error_code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, error_code);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error("Cannot create the upload archive " + archive_path + ": " + reason);
    }
    const auto fail = [&](const std::string& what) {
        throw std::runtime_error(what + ": " + zip_strerror(archive.get()));
    };
    for (const std::string& image : images) {
        // The bytes and the date come from this file, but the entry is named after the image
        // itself, so a processed copy's own location never shows in the archive.
        const std::string source = packed_file(image);
        struct stat info {};
        if (::stat(source.c_str(), &info) != 0)
            throw std::runtime_error("Cannot read " + image + ": " + std::strerror(errno));
        zip_source_t* data = zip_source_file(archive.get(), source.c_str(), 0, -1);
        if (data == nullptr) fail("Cannot add " + source + " to the upload archive");
        const zip_int64_t index =
            zip_file_add(archive.get(), entry_name(image, root_dir).c_str(), data, ZIP_FL_ENC_GUESS);
        // The archive takes over the source only when the add succeeds. A failed add leaves it
        // with the caller, who must free it; freeing it after a success would free it twice.
        if (index < 0) {
            zip_source_free(data);
            fail("Cannot add " + source + " to the upload archive");
        }
        const auto entry = static_cast<zip_uint64_t>(index);
        // Deflate's default level, named: libzip given 0 compresses at zlib's best (9), which spends
        // much more time on photos that barely shrink.
        if (zip_set_file_compression(archive.get(), entry, ZIP_CM_DEFLATE, DEFLATE_DEFAULT_LEVEL) != 0 ||
            zip_file_set_mtime(archive.get(), entry, info.st_mtime, 0) != 0)
            fail("Cannot add " + source + " to the upload archive");
    }
    // libzip keeps a bare pointer to this object, so it has to live until zip_close returns. The
    // precision asks for about one report per image, 0.005 for 200 images, and the max avoids a
    // division by zero for an empty list.
    CompressingProgress progress{ProgressBar("Compressing", images.size()), images.size()};
    zip_register_progress_callback_with_state(archive.get(),
                                              1.0 / static_cast<double>(std::max<size_t>(images.size(), 1)),
                                              advance_compressing_bar, nullptr, &progress);
    if (cancel != nullptr)
        zip_register_cancel_callback_with_state(archive.get(), cancel_requested, nullptr,
                                                const_cast<std::atomic<bool>*>(cancel));
    // The compression and writing happen here; the calls above only queued the entries. After a
    // failure the archive still exists, so its error text can be read before the deleter discards
    // it.
    if (zip_close(archive.get()) != 0) fail("Cannot write the upload archive " + archive_path);
    archive.release();  // zip_close freed it
    // libzip's last report may fall short of the whole archive.
    progress.bar.set(images.size());
    progress.bar.finish();
}

std::int64_t file_size(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw std::runtime_error("Cannot read " + path + ": " + std::strerror(errno));
    return static_cast<std::int64_t>(info.st_size);
}

}  // namespace

std::int64_t sequence_chunk_size(std::int64_t entity_size, std::size_t image_count) {
    // 100 MiB over 20 images gives 5 MiB chunks. 10 MiB over 100 images would give about 0.1 MiB
    // and is raised to 1 MiB. Without images the whole size is clamped, which avoids dividing by
    // zero.
    const std::int64_t per_image =
        image_count == 0 ? entity_size : entity_size / static_cast<std::int64_t>(image_count);
    return std::clamp(per_image, MIN_CHUNK_SIZE, MAX_CHUNK_SIZE);
}

std::string upload_session_key(const std::string& archive_path, std::int64_t block_size) {
    const int fd = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("Cannot read " + archive_path + ": " + std::strerror(errno));
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // At least one byte, because a read into an empty buffer returns 0, which the loop below would
    // take for the end of the file.
    std::vector<unsigned char> block(static_cast<size_t>(std::max<std::int64_t>(block_size, 1)));
    // Failures from here to the end of the loop are kept in this flag instead of thrown, so that
    // the descriptor is closed before the exception leaves.
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) == 1;
    while (ok) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        // A signal interrupted the read before it got any data; trying again loses nothing.
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file and keeps the result good; a negative count is a read error
        // and spoils it.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(n)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw std::runtime_error("Cannot compute the MD5 digest of " + archive_path);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string key = SESSION_KEY_PREFIX;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so the byte 0x3A becomes "3a"; the 16 bytes of an MD5 digest add 32
        // digits.
        key += HEX[digest[i] >> 4];
        key += HEX[digest[i] & 0x0F];
    }
    return key;
}

SequenceArchive::SequenceArchive(const std::vector<std::string>& images, const std::string& root_dir,
                                 const std::atomic<bool>* cancel) {
    // libzip writes its scratch file beside the archive, so the private folder holds both. Its name
    // carries this process's id, so that a later run can tell a folder left by a killed run.
    std::string pattern =
        (fs::temp_directory_path() / (std::string(ARCHIVE_FOLDER_PREFIX) + std::to_string(::getpid()) + "_XXXXXX"))
            .string();
    // mkdtemp replaces the six X's in place, hence the writable string, and creates the folder
    // with access for its owner only.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("Cannot create a temporary folder for the upload archive: " +
                                 std::string(std::strerror(errno)));
    folder_ = pattern;
    // The destructor does not run for an object whose constructor throws, so the folder has to be
    // removed here. The overload with an error code keeps a failed removal from replacing the
    // exception that is passed on.
    try {
        write_archive(path(), images, root_dir, cancel);
        size_ = file_size(path());
        // The digest does not depend on the block size; small blocks keep the memory for one chunk.
        session_key_ = upload_session_key(path(), MIN_CHUNK_SIZE);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        throw;
    }
}

// A failed removal is ignored, as an exception must not leave a destructor.
SequenceArchive::~SequenceArchive() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void remove_left_over_archive_folders(bool verbose) {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error) return;
    for (const auto& entry : fs::directory_iterator(temporary, error)) {
        // "vorlane_upload_<pid>_XXXXXX", a real folder of this user
        const std::string name = entry.path().filename().string();
        constexpr std::size_t SUFFIX = 7;  // "_XXXXXX"
        // In "vorlane_upload_4242_Ab3dE9" the prefix takes 15 characters and the suffix 7 of the
        // 26, so the "_" is expected at index 19 and the 4 characters between them are the process
        // id.
        if (!name.starts_with(ARCHIVE_FOLDER_PREFIX) || name.size() <= ARCHIVE_FOLDER_PREFIX.size() + SUFFIX ||
            name[name.size() - SUFFIX] != '_')
            continue;
        const std::string_view pid_text = std::string_view(name).substr(
            ARCHIVE_FOLDER_PREFIX.size(), name.size() - ARCHIVE_FOLDER_PREFIX.size() - SUFFIX);
        long pid = 0;
        const auto [end, parsed] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
        // from_chars stops at the first character that is no digit; requiring it to reach the end
        // rejects an id such as "42x".
        if (parsed != std::errc() || end != pid_text.data() + pid_text.size()) continue;
        struct stat info {};
        // lstat does not follow links, so a link with a matching name is not taken for a folder.
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
            process_is_running(pid))
            continue;
        std::error_code ignored;
        // On an error remove_all returns the largest unsigned value, which also passes "> 0", so
        // the error code has to be checked before the removal is reported.
        if (fs::remove_all(entry.path(), ignored) > 0 && !ignored && verbose)
            Message() << "Removed " << entry.path().string()
                      << ", a temporary upload archive left by an interrupted run.";
    }
}

// Anything at the processed path that is not a regular file, or a link to one, falls back to the
// image.
std::string packed_file(const std::string& image) {
    const std::string processed = processed_images_rootpath(image);
    return is_regular_file_following_links(processed) ? processed : image;
}

}  // namespace vorlane
