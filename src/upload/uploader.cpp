#include "upload/uploader.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "base/description_record.hpp"
#include "base/ipc.hpp"
#include "base/path_parts.hpp"
#include "base/progress_bar.hpp"
#include "base/utils.hpp"
#include "log_store/processing.hpp"
#include "service/http_client.hpp"
#include "service/login.hpp"
#include "service/upload_api_v4.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

constexpr const char* SESSION_KEY_PREFIX = "hmh_dwkzu_";

// A private folder under the system's temporary folder that holds the archive of one sequence (and
// libzip's own scratch file while it writes); removed with its content when the upload ends, however
// it ends.
class TemporaryArchive {
public:
    TemporaryArchive() {
        std::string pattern = (fs::temp_directory_path() / "vorlane_upload_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("Cannot create a temporary folder for the upload archive: " +
                                     std::string(std::strerror(errno)));
        folder_ = pattern;
    }
    ~TemporaryArchive() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    TemporaryArchive(const TemporaryArchive&) = delete;
    TemporaryArchive& operator=(const TemporaryArchive&) = delete;

    std::string path() const { return join_path(folder_, "sequence.zip"); }

private:
    std::string folder_;
};

std::string text_member(const Json& record, const char* name) {
    const auto found = record.find(name);
    if (found == record.end() || found->is_null()) return "";
    return json_value_text(*found);
}

// The images in capture order; equal times (or none) keep their path order.
std::vector<std::string> in_capture_order(std::vector<std::string> file_list, const ImageParams& file_params) {
    std::vector<std::pair<std::string, std::string>> keyed;  // capture time, path
    keyed.reserve(file_list.size());
    for (auto& path : file_list) {
        const auto time = file_params.capture_times.find(path);
        keyed.emplace_back(time == file_params.capture_times.end() ? std::string() : time->second,
                           std::move(path));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed) sorted.push_back(std::move(entry.second));
    return sorted;
}

// The name of an image inside the archive: its path below the sequence folder, "/" between parts.
std::string entry_name(const std::string& image, const std::string& root_dir) {
    return fs::path(image).lexically_relative(root_dir).generic_string();
}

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
    const auto done = static_cast<std::uint64_t>(std::floor(progress * static_cast<double>(shown->images) + 1e-9));
    if (done > shown->bar.count()) shown->bar.advance(std::min(done, shown->images) - shown->bar.count());
}

// Writes the zip archive of the images, in the given order, each deflated at the default level from its
// processed copy when there is one, named relative to the sequence folder and dated with the packed
// file's modification time. libzip reads each file while it writes the archive, so no image is ever
// held whole in memory. The same unchanged files give the same bytes.
void write_archive(const std::string& archive_path, const std::vector<std::string>& images,
                   const std::string& root_dir) {
    int error_code = 0;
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
        const std::string processed = processed_images_rootpath(image);
        struct stat info {};
        std::string source = processed;
        if (::stat(processed.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            source = image;
            if (::stat(image.c_str(), &info) != 0)
                throw std::runtime_error("Cannot read " + image + ": " + std::strerror(errno));
        }
        zip_source_t* data = zip_source_file(archive.get(), source.c_str(), 0, -1);
        if (data == nullptr) fail("Cannot add " + source + " to the upload archive");
        const zip_int64_t index =
            zip_file_add(archive.get(), entry_name(image, root_dir).c_str(), data, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(data);
            fail("Cannot add " + source + " to the upload archive");
        }
        const auto entry = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive.get(), entry, ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_mtime(archive.get(), entry, info.st_mtime, 0) != 0)
            fail("Cannot add " + source + " to the upload archive");
    }
    CompressingProgress progress{ProgressBar("Compressing", images.size()), images.size()};
    zip_register_progress_callback_with_state(archive.get(),
                                              1.0 / static_cast<double>(std::max<size_t>(images.size(), 1)),
                                              advance_compressing_bar, nullptr, &progress);
    if (zip_close(archive.get()) != 0) fail("Cannot write the upload archive " + archive_path);
    archive.release();  // zip_close freed it
    progress.bar.finish();
}

std::int64_t file_size(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw std::runtime_error("Cannot read " + path + ": " + std::strerror(errno));
    return static_cast<std::int64_t>(info.st_size);
}

void record_upload(const std::vector<std::string>& images, const char* status) {
    for (const std::string& image : images) create_upload_log(image, status);
}

}  // namespace

std::int64_t sequence_chunk_size(std::int64_t entity_size, std::size_t image_count) {
    const std::int64_t per_image =
        image_count == 0 ? entity_size : entity_size / static_cast<std::int64_t>(image_count);
    return std::clamp(per_image, MIN_CHUNK_SIZE, MAX_CHUNK_SIZE);
}

std::string upload_session_key(const std::string& archive_path, std::int64_t block_size) {
    const int fd = ::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("Cannot read " + archive_path + ": " + std::strerror(errno));
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::vector<unsigned char> block(static_cast<size_t>(std::max<std::int64_t>(block_size, 1)));
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) == 1;
    while (ok) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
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
        key += HEX[digest[i] >> 4];
        key += HEX[digest[i] & 0x0F];
    }
    return key;
}

void upload_sequence_v4(const std::vector<std::string>& file_list, const std::string& sequence_uuid,
                        const ImageParams& file_params, bool dry_run) {
    if (file_list.empty()) return;
    // The first image of the whole upload names the user and the organization of every sequence.
    const Json& first = file_params.first;
    const std::string user_name = text_member(first, "user_name");
    const auto organization = first.find(VOR_ORGANIZATION_KEY);
    const std::optional<Json> organization_id =
        organization == first.end() || organization->is_null() ? std::nullopt : std::optional<Json>(*organization);

    const std::vector<std::string> images = in_capture_order(file_list, file_params);
    const std::optional<std::string> root = find_root_dir(images);
    if (!root) throw std::runtime_error("The images of sequence " + sequence_uuid + " have no common folder");
    const std::string sequence_path = force_decode(*root);

    const Json user_items = authenticate_user(user_name);
    const std::string token = text_member(user_items, "user_upload_token");
    if (token.empty()) throw std::runtime_error("No upload token is stored for user " + user_name);

    TemporaryArchive archive;
    write_archive(archive.path(), images, *root);
    const std::int64_t entity_size = file_size(archive.path());
    const std::int64_t chunk_size = sequence_chunk_size(entity_size, images.size());
    const UploadService service(token, chunk_size);
    // The digest does not depend on the block size; small blocks keep the memory for one chunk.
    const std::string session_key = upload_session_key(archive.path(), MIN_CHUNK_SIZE);

    std::int64_t offset = 0;
    try {
        offset = service.fetch_offset(session_key);
    } catch (const HttpStatusError& error) {
        throw wrap_http_exception(error);
    }

    HttpResponse last;
    try {
        std::ifstream data(archive.path(), std::ios::binary);
        if (!data) throw std::runtime_error("Cannot read the upload archive " + archive.path());
        std::int64_t uploaded = offset;
        ProgressBar bar("Uploading", static_cast<std::uint64_t>(std::max<std::int64_t>(entity_size - offset, 0)));
        last = service.upload(session_key, data, entity_size, [&](std::string_view chunk, const HttpResponse&) {
            uploaded += static_cast<std::int64_t>(chunk.size());
            ipc::send("upload", Json{{"chunk_size", chunk.size()},
                                     {"sequence_path", sequence_path},
                                     {"sequence_uuid", sequence_uuid},
                                     {"total_bytes", entity_size},
                                     {"uploaded_bytes", uploaded}});
            bar.advance(chunk.size());
        });
    } catch (const HttpStatusError& error) {
        if (!dry_run) record_upload(images, UPLOAD_FAILED_MARKER);
        throw wrap_http_exception(error);
    } catch (const std::exception&) {
        // A dropped connection or a service that lost count fails this attempt just the same.
        if (!dry_run) record_upload(images, UPLOAD_FAILED_MARKER);
        throw;
    }

    const Json answer = last.json();
    if (!answer.is_object() || !answer.contains("h") || answer["h"].is_null())
        throw std::runtime_error("File handle not found in the upload response " + last.body);
    const std::string file_handle = text_member(answer, "h");
    if (dry_run) return;

    if (organization_id) {
        std::cout << "Finishing upload " << sequence_uuid << " for organization "
                  << text_member(first, VOR_ORGANIZATION_KEY) << std::endl;
    } else {
        std::cout << "Finishing upload " << sequence_uuid << std::endl;
    }
    HttpResponse finished;
    try {
        finished = service.finish(file_handle, organization_id);
    } catch (const std::exception&) {
        record_upload(images, UPLOAD_FAILED_MARKER);
        throw;
    }
    if (finished.is_error()) {
        record_upload(images, UPLOAD_FAILED_MARKER);
        throw wrap_http_exception(HttpStatusError(finished));
    }
    const Json cluster = finished.json();
    if (!cluster.is_object() || !cluster.contains("cluster_id") || cluster["cluster_id"].is_null()) {
        record_upload(images, UPLOAD_FAILED_MARKER);
        throw std::runtime_error("Upload server error: failed to create the cluster " + finished.body);
    }
    std::cout << "Cluster " << text_member(cluster, "cluster_id") << " created" << std::endl;
    record_upload(images, UPLOAD_SUCCESS_MARKER);
    flag_finalization(images);
}

}  // namespace vorlane
