#pragma once

#include <string>

#include "base/error.hpp"
#include "base/json_format.hpp"
#include "service/http_client.hpp"

namespace vorlane {

// The user items made from a sign-in answer (its members user_id and access_token).
Json user_items_from_sign_in(const std::string& user_name, const Json& answer);

// Asks for e-mail and password until the service accepts them or refuses them for a reason other than
// wrong credentials; the user items VORSettingsUsername, VORSettingsUserKey, user_upload_token.
Json prompt_user_for_user_items(const std::string& user_name);

// The user items of `user_name` from the store at GLOBAL_CONFIG_FILEPATH (every key of the section);
// signs the user in and stores the answer when the store does not know the user.
Json authenticate_user(const std::string& user_name);

// "<METHOD> <URL without query>", "> HTTP Status: <status>" and the answer's body, one per line, for a
// status answer.
HTTPError wrap_http_exception(const HttpRequestError& error);

}  // namespace vorlane
