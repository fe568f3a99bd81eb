#pragma once

#include <string>

#include "base/json_format.hpp"
#include "service/http_client.hpp"

namespace vorlane {

// The program's public identifier at the service, sent with every sign-in.
inline constexpr const char* DEFAULT_WEB_CLIENT_ID = "IVV|6668784831972630|u8n4g5i4u0y2999b4p8g9v1x9h9g6j45";
inline constexpr const char* DEFAULT_GRAPH_API_ENDPOINT = "https://graph.vorlane.com";
inline constexpr const char* DEFAULT_UPLOAD_ENDPOINT = "https://rupload.vorlane.com/vorlane_public_uploads";

// The service settings of the environment, each with its default.
struct ApiSettings {
    std::string web_client_id;           // VORLANE_WEB_CLIENT_ID
    std::string graph_api_endpoint;      // VORLANE_GRAPH_API_ENDPOINT, without a trailing "/"
    std::string global_config_filepath;  // GLOBAL_CONFIG_FILEPATH
    std::string upload_endpoint;         // VORLANE_UPLOAD_ENDPOINT, without a trailing "/"
};

// The settings as the environment gives them now.
ApiSettings read_api_settings();
// The settings of this run, read from the environment at the first call.
const ApiSettings& api_settings();
// Reads the environment again (for tests that change it).
void reload_api_settings();

// The store's file name for a client token: its first two "|" become "_".
std::string client_file_name(std::string client_id);

// Signs in with an e-mail address and a password; the decoded JSON answer (members access_token and
// user_id). Throws HttpRequestError for an error status and std::runtime_error for an answer that is
// not a JSON object.
Json get_upload_token(const std::string& email, const std::string& password);

// Looks an organization up; the answer whatever its status.
HttpResponse fetch_organization(const std::string& user_access_token, const std::string& organization_id);

}  // namespace vorlane
