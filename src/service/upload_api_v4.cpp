/*
 * Sends a file in chunks from the offset the service reports, then has a second endpoint finish
 * the upload. upload asks for the offset, moves the stream there and posts chunks until an empty
 * one is accepted. After a failed post that may be retried it asks for the offset again, so the
 * service's count decides where to go on, not the local one. The object holds just the token and
 * the chunk size; the progress of an upload lives in local variables.
 */
#include "service/upload_api_v4.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "service/api_v4.hpp"

namespace vorlane {
namespace {

// Turns an error status into the exception type that also stands for a failed transfer, so that
// one catch clause handles both.
HttpResponse raise_for_status(HttpResponse response) {
    if (response.is_error()) throw HttpRequestError::status_answer(std::move(response));
    return response;
}

// True when a retry may cure the failure and an attempt is left, after the wait: every failed transfer, and
// a passing error status, for which the service's own Retry-After counts.
bool retry_on(RetryBudget* retries, const HttpRequestError& error) {
    if (!retries) return false;
    if (error.kind() == HttpRequestError::Kind::transfer_failure) return retries->retry(error.what());
    // The status is tested first, so an error that is not transient never reaches the budget and
    // spends no attempt.
    return is_transient_status(error.response().status) &&
           retries->retry(error.what(), static_cast<double>(error.response().retry_after_seconds));
}

std::runtime_error offset_mismatch(std::int64_t offset, std::int64_t entity_size) {
    return std::runtime_error("offset ends at " + std::to_string(offset) + " but the entity size is " +
                              std::to_string(entity_size));
}

}  // namespace

UploadService::UploadService(std::string user_access_token, std::int64_t chunk_size)
    : user_access_token_(std::move(user_access_token)), chunk_size_(chunk_size) {
    // A chunk size of 0 would make the first request empty, which upload takes for the final one;
    // a negative size would turn into a huge buffer length.
    if (chunk_size_ <= 0) throw std::invalid_argument("Expect positive chunk size");
}

std::string UploadService::session_url(const std::string& session_key) const {
    return api_settings().upload_endpoint + "/" + url_encode(session_key);
}

// Loops until an offset arrives or retry_on gives up; the wait between attempts happens inside
// retry_on. An answer without a usable offset throws a plain runtime_error, which the catch does
// not match, so it is not retried.
std::int64_t UploadService::fetch_offset(const std::string& session_key, RetryBudget* retries) const {
    while (true) {
        try {
            return request_offset(session_key);
        } catch (const HttpRequestError& error) {
            if (!retry_on(retries, error)) throw;
        }
    }
}

std::int64_t UploadService::request_offset(const std::string& session_key) const {
    HttpRequest request;
    request.url = session_url(session_key);
    request.headers = {{"Authorization", "OAuth " + user_access_token_}};
    const HttpResponse response = raise_for_status(send_http_request(request));
    const Json answer = response.json();
    // The order matters: the value is read only once the answer is known to be an object with that
    // key. A negative offset is refused because upload seeks by it.
    if (!answer.is_object() || !answer.contains("offset") || !answer["offset"].is_number_integer() ||
        answer["offset"].get<std::int64_t>() < 0)
        throw std::runtime_error("No offset in the upload service's answer: " + response.body_text());
    return answer["offset"].get<std::int64_t>();
}

HttpResponse UploadService::upload(const std::string& session_key, std::istream& data, std::int64_t entity_size,
                                   const Callback& callback, RetryBudget* retries,
                                   const ResumeCallback& resumed) const {
    if (entity_size <= 0)
        throw std::invalid_argument("Expect positive entity size but got " + std::to_string(entity_size));
    // Offsets count from where the stream stands on entry, not from its absolute beginning.
    const std::istream::pos_type start = data.tellg();
    std::int64_t offset = 0;
    // Moves the stream to the offset the service holds.
    const auto go_to_service_offset = [&] {
        offset = fetch_offset(session_key, retries);
        // Sending an empty request past the end would gain nothing but the same failure.
        if (offset > entity_size) throw offset_mismatch(offset, entity_size);
        // A read that hit the end has set failbit, and seekg does nothing while that is set.
        data.clear();
        data.seekg(start + static_cast<std::streamoff>(offset));
        if (!data)
            throw std::runtime_error("Cannot move to byte " + std::to_string(offset) + " of the upload data");
    };
    go_to_service_offset();

    HttpRequest request;
    request.method = "POST";
    request.url = session_url(session_key);
    const std::string entity_length = std::to_string(entity_size);
    std::vector<char> chunk(static_cast<size_t>(std::min(chunk_size_, entity_size)));
    HttpResponse response;
    while (true) {
        // A short read is normal, and just badbit is an error. With chunks of 4 bytes and an
        // entity of 10, the reads give 4, 4, 2 and 0 bytes at offsets 0, 4, 8 and 10; the last
        // makes the final empty request.
        data.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (data.bad()) throw std::runtime_error("Cannot read the upload data at byte " + std::to_string(offset));
        const std::string_view sent(chunk.data(), static_cast<size_t>(data.gcount()));
        request.headers = {{"Authorization", "OAuth " + user_access_token_},
                           {"Offset", std::to_string(offset)},
                           {"X-Entity-Length", entity_length},
                           {"X-Entity-Name", session_key},
                           {"X-Entity-Type", "application/zip"}};
        request.body = sent;
        try {
            response = raise_for_status(send_http_request(request));
        } catch (const HttpRequestError& error) {
            if (!retry_on(retries, error)) throw;
            // The failed request may still have reached the service in part or in full, so the
            // local offset no longer counts. The new offset request draws on the same retry
            // budget.
            go_to_service_offset();
            if (resumed) resumed(offset);
            continue;
        }
        offset += static_cast<std::int64_t>(sent.size());
        if (callback) callback(sent, response);
        if (sent.empty()) break;
    }
    // Finds data whose length differs from entity_size: a stream that ends after 8 of 10 bytes
    // sends its empty request at offset 8 and throws here, although the service accepted that
    // request.
    if (offset != entity_size) throw offset_mismatch(offset, entity_size);
    return response;
}

HttpResponse UploadService::finish(const std::string& file_handle,
                                   const std::optional<Json>& organization_id) const {
    Json body{{"file_handle", file_handle}};
    // Without an organization the key is left out altogether, not sent as null.
    if (organization_id) body["organization_id"] = *organization_id;
    const std::string text = json_compact_text(body);
    HttpRequest request;
    request.method = "POST";
    request.url = api_settings().graph_api_endpoint + "/finish_upload";
    request.headers = {{"Authorization", "OAuth " + user_access_token_}};
    request.body = text;
    request.content_type = "application/json";
    request.fresh_connection = true;
    return send_http_request(request);
}

}  // namespace vorlane
