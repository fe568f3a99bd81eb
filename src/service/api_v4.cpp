/*
 * Reads the service settings from the environment and makes the sign-in and organization requests
 * with them. The settings are kept after first use, so a later change of the environment has no
 * effect until reload_api_settings runs. Sign-in turns an error status into an exception, while
 * the organization lookup leaves the status to its caller.
 */
#include "service/api_v4.hpp"

#include <cstdlib>
#include <optional>
#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

namespace vorlane {
namespace {

// An empty variable counts as unset.
std::string environment_or(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// The paths joined on later bring their own slash, so "host//" becomes "host" and "/login" follows
// it cleanly.
std::string without_trailing_slashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// Tries HOME, then the user's entry in the password database, then the current folder, so a path
// can be built in each case.
std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return ".";
}

// Created at the first call, so its use does not depend on the order in which files initialize
// their globals.
std::optional<ApiSettings>& current_settings() {
    static std::optional<ApiSettings> settings;
    return settings;
}

}  // namespace

std::string client_file_name(std::string client_id) {
    size_t from = 0;
    // At most two bars are replaced: "a|b|c|d" becomes "a_b_c|d", and a text with fewer ends the
    // loop early.
    for (int replaced = 0; replaced < 2; ++replaced) {
        const size_t bar = client_id.find('|', from);
        if (bar == std::string::npos) break;
        client_id[bar] = '_';
        from = bar + 1;
    }
    return client_id;
}

ApiSettings read_api_settings() {
    ApiSettings settings;
    settings.web_client_id = environment_or("VORLANE_WEB_CLIENT_ID", DEFAULT_WEB_CLIENT_ID);
    settings.graph_api_endpoint =
        without_trailing_slashes(environment_or("VORLANE_GRAPH_API_ENDPOINT", DEFAULT_GRAPH_API_ENDPOINT));
    // Needs web_client_id from above: the default file is named after it, so another client id
    // gets another store.
    settings.global_config_filepath =
        environment_or("GLOBAL_CONFIG_FILEPATH",
                       home_folder() + "/.config/vorlane/configs/" + client_file_name(settings.web_client_id));
    settings.upload_endpoint =
        without_trailing_slashes(environment_or("VORLANE_UPLOAD_ENDPOINT", DEFAULT_UPLOAD_ENDPOINT));
    return settings;
}

const ApiSettings& api_settings() {
    auto& settings = current_settings();
    if (!settings) settings = read_api_settings();
    return *settings;
}

// Once the settings exist this assigns into the same object, so references from api_settings show
// the new values.
void reload_api_settings() { current_settings() = read_api_settings(); }

Json get_upload_token(const std::string& email, const std::string& password) {
    const std::string body = json_compact_text(Json{{"email", email}, {"password", password}});
    HttpRequest request;
    request.method = "POST";
    request.url = api_settings().graph_api_endpoint + "/login";
    request.query = {{"access_token", api_settings().web_client_id}};
    request.body = body;
    request.content_type = "application/json";
    HttpResponse response = send_http_request(request);
    // Tested before the body is parsed, so an error answer that is not JSON is still reported by
    // its status.
    if (response.is_error()) throw HttpRequestError::status_answer(std::move(response));
    Json answer = response.json();
    if (!answer.is_object())
        throw std::runtime_error("The sign-in answer of " + url_without_query(response.url) +
                                 " is not a JSON object: " + response.body_text());
    return answer;
}

HttpResponse fetch_organization(const std::string& user_access_token, const std::string& organization_id) {
    HttpRequest request;
    // One path segment whatever the id holds, so that "/", "?" or "#" cannot name another resource. The
    // segments "." and ".." would be removed on the way as dot segments: their dots are escaped too.
    std::string segment = url_encode(organization_id);
    if (segment == "." || segment == "..") segment = segment == "." ? "%2E" : "%2E%2E";
    request.url = api_settings().graph_api_endpoint + "/" + segment;
    request.query = {{"fields", "slug,description,name"}};
    request.headers = {{"Authorization", "OAuth " + user_access_token}};
    return send_http_request(request);
}

}  // namespace vorlane
