#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_format.hpp"
#include "service/http_client.hpp"
#include "service/retry.hpp"

namespace vorlane {

inline constexpr std::int64_t DEFAULT_CHUNK_SIZE = 64 * 1024 * 1024;  // bytes

// Sends one file to the resumable upload endpoint under a session key, continuing where an earlier
// attempt under the same key stopped, and asks the graph API to finish the upload.
class UploadService {
public:
    // Called after every chunk POST, the final empty one included, with the bytes just sent.
    using Callback = std::function<void(std::string_view chunk, const HttpResponse& response)>;

    explicit UploadService(std::string user_access_token, std::int64_t chunk_size = DEFAULT_CHUNK_SIZE);

    // Called when an upload goes on after a retry, with the offset the service reported.
    using ResumeCallback = std::function<void(std::int64_t offset)>;

    // The number of bytes of this upload the service holds already. Throws HttpRequestError. With
    // `retries`, a passing failure is tried again while attempts are left.
    std::int64_t fetch_offset(const std::string& session_key, RetryBudget* retries = nullptr) const;

    // Sends the rest of the `entity_size` bytes of `data` (positioned at the start of the file) in chunks
    // and one final empty request; returns the answer to that last request, which carries the file
    // handle. At most one chunk is held in memory. Throws HttpRequestError for an error status or a failed
    // transfer. With `retries`, a passing failure of a chunk is followed by
    // a new offset request, and the upload goes on from the offset the service reports, so that no byte
    // is sent twice and none is skipped.
    HttpResponse upload(const std::string& session_key, std::istream& data, std::int64_t entity_size,
                        const Callback& callback = {}, RetryBudget* retries = nullptr,
                        const ResumeCallback& resumed = {}) const;

    // Asks the graph API to finish the upload of `file_handle`, for an organization when one is given
    // (a text or a number, sent as it is). The answer whatever its status.
    // Sent on a connection of its own, so that the HTTP client never replays it by itself.
    HttpResponse finish(const std::string& file_handle,
                        const std::optional<Json>& organization_id = std::nullopt) const;

private:
    std::int64_t request_offset(const std::string& session_key) const;
    std::string session_url(const std::string& session_key) const;

    std::string user_access_token_;
    std::int64_t chunk_size_;
};

}  // namespace vorlane
