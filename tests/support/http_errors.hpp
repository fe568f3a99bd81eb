#pragma once

#include <functional>
#include <optional>

#include "service/http_client.hpp"

namespace vorlane::test {

// The kind of HttpRequestError the call throws, or none when it returns; other exceptions pass through.
std::optional<HttpRequestError::Kind> http_error_kind(const std::function<void()>& call);

inline constexpr std::optional<HttpRequestError::Kind> STATUS_ANSWER = HttpRequestError::Kind::status_answer;
inline constexpr std::optional<HttpRequestError::Kind> TRANSFER_FAILURE = HttpRequestError::Kind::transfer_failure;

}  // namespace vorlane::test
