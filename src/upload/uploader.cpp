#include "upload/uploader.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/stat.h>

#include "base/description_record.hpp"
#include "base/error.hpp"
#include "base/ipc.hpp"
#include "base/path_parts.hpp"
#include "base/progress_bar.hpp"
#include "base/utils.hpp"
#include "log_store/processing.hpp"
#include "service/http_client.hpp"
#include "service/login.hpp"
#include "service/sign_in_hint.hpp"
#include "service/upload_api_v4.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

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

void record_upload(const std::vector<std::string>& images, const char* status) {
    for (const std::string& image : images) create_upload_log(image, status);
}

// What identifies the packed file of an image: a changed file makes a recorded handle stale.
Json packed_file_state(const std::string& image) {
    struct stat info {};
    if (::stat(packed_file(image).c_str(), &info) != 0) return Json();
    return Json{{"size", static_cast<std::int64_t>(info.st_size)},
                {"mtime_ns", static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec}};
}

// Records the file handle on every image before the finishing call: a stop at any moment after the call
// leaves the handle, which the next run finishes again (the service answers a repeated finish with the
// same cluster) instead of sending images of a finished sequence once more.
void record_file_handle(const PreparedSequence& sequence, const std::string& file_handle) {
    try {
        save_upload_records(sequence.images, UPLOAD_HANDLE_RECORD, [&](const std::string& image) {
            return Json{{"file_handle", file_handle},
                        {"sequence_uuid", sequence.uuid},
                        {"images", sequence.images.size()},
                        {"packed_file", packed_file_state(image)}};
        });
    } catch (const std::exception& error) {
        throw std::runtime_error("Cannot record the file handle of sequence " + sequence.uuid +
                                 " before finishing it, so it is not finished: " + error.what());
    }
}

void forget_file_handle(const PreparedSequence& sequence) {
    for (const std::string& image : sequence.images) remove_upload_record(image, UPLOAD_HANDLE_RECORD);
}

// The handle that every image of the sequence carries, when the sequence is made of the same images,
// unchanged, as when it was recorded.
std::optional<std::string> recorded_file_handle(const std::vector<std::string>& images) {
    std::optional<std::string> handle;
    for (const std::string& image : images) {
        const std::optional<Json> record = load_upload_record(image, UPLOAD_HANDLE_RECORD);
        if (!record || !record->value("file_handle", Json()).is_string()) return std::nullopt;
        const std::string recorded = (*record)["file_handle"].get<std::string>();
        if (handle && recorded != *handle) return std::nullopt;
        if (record->value("images", Json()) != Json(images.size()) ||
            record->value("packed_file", Json()) != packed_file_state(image))
            return std::nullopt;
        handle = recorded;
    }
    return handle;
}

std::string file_handle_of(const std::optional<Json>& record) {
    if (!record) return "";
    const Json handle = record->value("file_handle", Json());
    return handle.is_string() ? handle.get<std::string>() : "";
}

// Sets aside the images that an earlier run sent in a sequence the service finished: those with a
// finished record, and those whose handle record names the file handle of such a record (a stop while the
// finished records were put in place left them without one).
void set_aside_finished(const std::vector<std::string>& ordered, PreparedSequence& sequence) {
    std::map<std::string, Json> by_handle;  // a finished record of each file handle
    for (const std::string& image : ordered) {
        const std::optional<Json> record = load_upload_record(image, UPLOAD_FINISHED_RECORD);
        const std::string handle = file_handle_of(record);
        if (handle.empty()) continue;
        sequence.finished_records.emplace(image, *record);
        by_handle.emplace(handle, *record);
    }
    for (const std::string& image : ordered) {
        if (!sequence.finished_records.contains(image) && !by_handle.empty()) {
            const auto found = by_handle.find(file_handle_of(load_upload_record(image, UPLOAD_HANDLE_RECORD)));
            if (found != by_handle.end()) sequence.finished_records.emplace(image, found->second);
        }
        (sequence.finished_records.contains(image) ? sequence.finished_earlier : sequence.images).push_back(image);
    }
}

// Marks the images of a finished sequence uploaded and finalized. An image's records go after its
// markers, so that a stop on the way leaves every image marked or still recorded as finished.
void mark_uploaded(const std::string& uuid, const std::vector<std::string>& images, const std::string& cluster) {
    try {
        for (const std::string& image : images) {
            create_upload_log(image, UPLOAD_SUCCESS_MARKER);
            flag_finalization({image});
            remove_upload_record(image, UPLOAD_FINISHED_RECORD);
            remove_upload_record(image, UPLOAD_HANDLE_RECORD);
        }
    } catch (const std::exception& error) {
        throw std::runtime_error("Sequence " + uuid + " was finished as cluster " + cluster +
                                 ", but marking its images uploaded failed: " + error.what() +
                                 "; the next upload marks them without sending them again");
    }
}

// The message lines of one sequence. Sent side by side with others, they are held and printed
// together, so that "Finishing upload" and its "Cluster" line stay next to each other; a retry line
// is always printed at once, since it tells when the next attempt starts.
class SequenceLines {
public:
    explicit SequenceLines(bool hold) : hold_(hold) {}
    ~SequenceLines() { flush(); }
    SequenceLines(const SequenceLines&) = delete;
    SequenceLines& operator=(const SequenceLines&) = delete;

    void line(const std::string& text) {
        if (!hold_) {
            print_line(text);
            return;
        }
        if (!held_.empty()) held_ += '\n';
        held_ += text;
    }
    void flush() {
        if (held_.empty()) return;
        print_line(held_);
        held_.clear();
    }

private:
    bool hold_;
    std::string held_;
};

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// The error of a failed request: a passing one when a retry might have cured it, as for every failed
// transfer. A status answer refusing the token ends with the command that signs the user in again.
[[noreturn]] void throw_request_error(const HttpRequestError& error, const SequenceUploadSettings& settings) {
    if (error.kind() == HttpRequestError::Kind::transfer_failure) throw PassingUploadFailure(error.what());
    const HTTPError wrapped = wrap_http_exception(error);
    const long status = error.response().status;
    if (is_transient_status(status)) throw PassingUploadFailure(wrapped.what());
    if (refuses_credentials(status))
        throw HTTPError(std::string(wrapped.what()) + "\n" + refused_sign_in_line(settings.user_name, status));
    throw wrapped;
}

// Sends the archive from the offset the service holds; the answer to the last, empty request.
HttpResponse send_archive(const PreparedSequence& sequence, const SequenceArchive& archive,
                          const SequenceUploadSettings& settings, RetryBudget& retries) {
    const std::int64_t entity_size = archive.size();
    const UploadService service(settings.token, sequence_chunk_size(entity_size, sequence.images.size()));
    std::int64_t offset = 0;
    try {
        offset = service.fetch_offset(archive.session_key(), &retries);
    } catch (const HttpRequestError& error) {
        throw_request_error(error, settings);
    }

    const auto mark_failed = [&] {
        if (!settings.dry_run) record_upload(sequence.images, UPLOAD_FAILED_MARKER);
    };
    try {
        std::ifstream data(archive.path(), std::ios::binary);
        if (!data) throw std::runtime_error("Cannot read the upload archive " + archive.path());
        const std::string sequence_path = force_decode(sequence.root_dir);
        std::int64_t uploaded = offset;
        const std::int64_t first_offset = offset;
        // Side by side, each bar names its sequence.
        const std::string label = settings.overall == nullptr
                                      ? "Uploading"
                                      : "Uploading " + fs::path(sequence.root_dir).filename().string() + " (" +
                                            std::to_string(sequence.images.size()) + " images)";
        ProgressBar bar(label, static_cast<std::uint64_t>(std::max<std::int64_t>(entity_size - offset, 0)),
                        ProgressUnit::bytes);
        const std::uint64_t share = settings.overall == nullptr ? 0 : packed_bytes(sequence);
        std::uint64_t shown_share = 0;
        const auto show = [&] {
            bar.set(static_cast<std::uint64_t>(std::max<std::int64_t>(uploaded - first_offset, 0)));
            if (settings.overall == nullptr || entity_size <= 0) return;
            const double sent = static_cast<double>(std::clamp<std::int64_t>(uploaded, 0, entity_size)) /
                                static_cast<double>(entity_size);
            const auto now = static_cast<std::uint64_t>(sent * static_cast<double>(share));
            if (now <= shown_share) return;
            settings.overall->advance(now - shown_share);
            shown_share = now;
        };
        show();
        return service.upload(
            archive.session_key(), data, entity_size,
            [&](std::string_view chunk, const HttpResponse&) {
                uploaded += static_cast<std::int64_t>(chunk.size());
                ipc::send("upload", Json{{"chunk_size", chunk.size()},
                                         {"sequence_path", sequence_path},
                                         {"sequence_uuid", sequence.uuid},
                                         {"total_bytes", entity_size},
                                         {"uploaded_bytes", uploaded}});
                show();
            },
            &retries,
            [&](std::int64_t resumed_at) {
                uploaded = resumed_at;
                show();
            });
    } catch (const HttpRequestError& error) {
        mark_failed();
        throw_request_error(error, settings);
    } catch (const std::exception&) {
        // A service that lost count fails this attempt just the same.
        mark_failed();
        throw;
    }
}

// Asks the service to finish the upload of the handle and records the outcome on the images. The call is
// tried again only when it provably never left; one that may have reached the service keeps its handle
// on the images (with `keep_handles`), so that a later run finishes it instead of making a second
// sequence of the same images.
void finish_upload(const PreparedSequence& sequence, const std::string& file_handle,
                   const SequenceUploadSettings& settings, RetryBudget& retries, SequenceLines& lines) {
    const UploadService service(settings.token);
    if (settings.organization_id) {
        lines.line("Finishing upload " + sequence.uuid + " for organization " +
                   json_value_text(*settings.organization_id));
    } else {
        lines.line("Finishing upload " + sequence.uuid);
    }
    record_file_handle(sequence, file_handle);
    // After a failure that a later call may cure: one that may have reached the service keeps its handle
    // (with `keep_handles`); otherwise only the record made for this call goes.
    const auto keep_handle_if = [&](bool maybe_finished) {
        if (!maybe_finished || !settings.keep_handles) {
            if (!sequence.recorded_handle) forget_file_handle(sequence);
            return;
        }
        lines.line("The finishing call of sequence " + sequence.uuid +
                   " may have reached the service; its file handle " + file_handle +
                   " is kept, so that the next upload finishes it without sending the images again");
    };
    HttpResponse finished;
    while (true) {
        try {
            finished = service.finish(file_handle, settings.organization_id);
            break;
        } catch (const HttpRequestError& error) {
            if (!error.maybe_sent() && retries.retry(error.what())) continue;
            record_upload(sequence.images, UPLOAD_FAILED_MARKER);
            keep_handle_if(error.maybe_sent());
            throw_request_error(error, settings);
        }
    }
    if (finished.is_error()) {
        record_upload(sequence.images, UPLOAD_FAILED_MARKER);
        keep_handle_if(is_transient_status(finished.status));
        throw_request_error(HttpRequestError::status_answer(finished), settings);
    }
    const Json cluster = finished.json();
    if (!cluster.is_object() || !cluster.contains("cluster_id") || cluster["cluster_id"].is_null()) {
        record_upload(sequence.images, UPLOAD_FAILED_MARKER);
        forget_file_handle(sequence);
        throw std::runtime_error("Upload server error: failed to create the cluster " + finished.body_text());
    }
    const std::string cluster_id = text_member(cluster, "cluster_id");
    lines.line("Cluster " + cluster_id + " created");
    // Every image records the finished sequence before the first is marked: a stop or a full disk while
    // marking leaves the rest to the next run, which marks them without packing or sending anything.
    try {
        save_upload_records(sequence.images, UPLOAD_FINISHED_RECORD, [&](const std::string&) {
            return Json{{"file_handle", file_handle},
                        {"sequence_uuid", sequence.uuid},
                        {"cluster_id", cluster["cluster_id"]}};
        });
    } catch (const std::exception& error) {
        throw std::runtime_error("Sequence " + sequence.uuid + " was finished as cluster " + cluster_id +
                                 ", but this could not be recorded: " + error.what() +
                                 "; the next upload finishes it again without sending the images");
    }
    mark_uploaded(sequence.uuid, sequence.images, cluster_id);
}

}  // namespace

PreparedSequence prepare_sequence(const std::vector<std::string>& file_list, const std::string& sequence_uuid,
                                  const ImageParams& file_params) {
    PreparedSequence sequence;
    sequence.uuid = sequence_uuid;
    const std::vector<std::string> ordered = in_capture_order(file_list, file_params);
    set_aside_finished(ordered, sequence);
    const std::optional<std::string> root = find_root_dir(sequence.images.empty() ? ordered : sequence.images);
    if (!root) throw std::runtime_error("The images of sequence " + sequence_uuid + " have no common folder");
    sequence.root_dir = *root;
    if (!sequence.images.empty()) sequence.recorded_handle = recorded_file_handle(sequence.images);
    return sequence;
}

std::uint64_t packed_bytes(const PreparedSequence& sequence) {
    std::uint64_t bytes = 0;
    for (const std::string& image : sequence.images) {
        struct stat info {};
        if (::stat(packed_file(image).c_str(), &info) == 0) bytes += static_cast<std::uint64_t>(info.st_size);
    }
    return bytes;
}

SequenceUploadSettings sequence_upload_settings(const ImageParams& file_params) {
    // The first image of the whole upload names the user and the organization of every sequence.
    const Json& first = file_params.first;
    const std::string user_name = text_member(first, "user_name");
    SequenceUploadSettings settings;
    settings.user_name = user_name;
    const auto organization = first.find(VOR_ORGANIZATION_KEY);
    if (organization != first.end() && !organization->is_null()) settings.organization_id = *organization;
    const Json user_items = authenticate_user(user_name);
    settings.token = text_member(user_items, "user_upload_token");
    if (settings.token.empty()) throw std::runtime_error("No upload token is stored for user " + user_name);
    return settings;
}

void upload_sequence_v4(const PreparedSequence& sequence, const SequenceArchive* archive,
                        const SequenceUploadSettings& settings) {
    SequenceLines lines(settings.hold_lines);
    RetryBudget retries(settings.retry,
                        [&](const std::string& failure, int attempt, int max_attempts, double wait) {
                            lines.line("Upload of sequence " + sequence.uuid + ": " + failure + "; attempt " +
                                       std::to_string(attempt) + " of " + std::to_string(max_attempts) + " in " +
                                       seconds_text(wait) + " s");
                            lines.flush();
                        });
    if (!sequence.finished_earlier.empty() && !settings.dry_run) {
        const std::string cluster =
            text_member(sequence.finished_records.at(sequence.finished_earlier.front()), "cluster_id");
        lines.line("Sequence " + sequence.uuid + " was finished by an earlier upload as cluster " + cluster +
                   "; recording " + std::to_string(sequence.finished_earlier.size()) +
                   " of its images as uploaded without sending them again");
        // Each image gets its own finished record again before any is marked: one known only by its handle
        // record would be lost once the images whose records named that handle were marked.
        try {
            save_upload_records(sequence.finished_earlier, UPLOAD_FINISHED_RECORD,
                                [&](const std::string& image) { return sequence.finished_records.at(image); });
        } catch (const std::exception& error) {
            throw std::runtime_error("Cannot record the finished sequence " + sequence.uuid + ": " + error.what());
        }
        mark_uploaded(sequence.uuid, sequence.finished_earlier, cluster);
    }
    if (sequence.images.empty()) return;
    if (archive == nullptr) {
        if (!sequence.recorded_handle) throw std::logic_error("a sequence to send needs its archive");
        lines.line("Sequence " + sequence.uuid +
                   " was sent by an earlier upload; finishing it with the file handle that upload kept");
        finish_upload(sequence, *sequence.recorded_handle, settings, retries, lines);
        return;
    }

    const HttpResponse last = send_archive(sequence, *archive, settings, retries);
    const Json answer = last.json();
    if (!answer.is_object() || !answer.contains("h") || answer["h"].is_null())
        throw std::runtime_error("File handle not found in the upload response " + last.body_text());
    if (settings.dry_run) return;
    finish_upload(sequence, text_member(answer, "h"), settings, retries, lines);
}

}  // namespace vorlane
