/*
 * Turns the HttpRequestError a call throws into a value that tests can compare.
 */
#include "support/http_errors.hpp"

namespace vorlane::test {

std::optional<HttpRequestError::Kind> http_error_kind(const std::function<void()>& call) {
    try {
        call();
    } catch (const HttpRequestError& error) {
        return error.kind();
    }
    return std::nullopt;
}

}  // namespace vorlane::test
