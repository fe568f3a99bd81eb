/*
 * Gets a user's stored items, signing the user in at the prompt when the store has none.
 * authenticate_user looks in the store first, and otherwise runs the prompt loop and saves its
 * result. The loop sends each e-mail and password to the service, asks again only for refusals
 * listed in RETRY_SUBCODES, and passes other failures up as exceptions.
 */
#include "service/login.hpp"

#include <optional>
#include <stdexcept>

#include "base/console.hpp"
#include "base/console_input.hpp"
#include "base/description_record.hpp"
#include "base/file_io.hpp"
#include "service/api_v4.hpp"
#include "service/config.hpp"
#include "service/sign_in_hint.hpp"

namespace vorlane {
namespace {

// The sign-in refusals that mean "wrong e-mail or password": the user may try again.
constexpr long RETRY_SUBCODES[] = {1348028, 1348092, 3404005};

std::string text_of(const Json& value) { return value.is_null() ? "" : json_value_text(value); }

// The refusal's "<title>: <message>" when the answer names one of the retry subcodes.
std::optional<std::string> retry_message(const HttpResponse& response) {
    // Only a 4xx answer can blame the credentials. For other statuses, and for a body without an
    // integer error.error_subcode, the result is empty and the caller raises the error instead of
    // asking again.
    if (response.status < 400 || response.status > 499) return std::nullopt;
    const Json body = response.json();
    if (!body.is_object() || !body.contains("error") || !body["error"].is_object()) return std::nullopt;
    const Json& error = body["error"];
    const auto subcode = error.find("error_subcode");
    if (subcode == error.end() || !subcode->is_number_integer()) return std::nullopt;
    for (const long retry : RETRY_SUBCODES) {
        if (subcode->get<long>() == retry) {
            // A missing title or message becomes empty text, so an answer with only the message
            // "Try again" gives ": Try again".
            return text_of(error.value("error_user_title", Json())) + ": " +
                   text_of(error.value("error_user_msg", Json()));
        }
    }
    return std::nullopt;
}

}  // namespace

Json user_items_from_sign_in(const std::string& user_name, const Json& answer) {
    // The store holds texts: a numeric user id is kept as its digits; an absent member stays null.
    const auto member = [&](const char* name) {
        const Json value = answer.value(name, Json());
        return value.is_null() ? value : Json(text_of(value));
    };
    return Json{{VOR_SETTINGS_USERNAME, user_name},
                {VOR_SETTINGS_USER_KEY, member("user_id")},
                {"user_upload_token", member("access_token")}};
}

HTTPError wrap_http_exception(const HttpRequestError& error) {
    const HttpResponse& response = error.response();
    return HTTPError(response.method + " " + url_without_query(response.url) +
                     "\n> HTTP Status: " + std::to_string(response.status) + "\n" + response.body_text());
}

Json prompt_user_for_user_items(const std::string& user_name) {
    // Left only by a return or an exception. InputEnded from the prompts is not caught here, so
    // that each caller can add its own advice.
    while (true) {
        Message() << "Sign in for user " << user_name;
        const std::string email = read_line("Enter your Vorlane user email: ");
        const std::string password = read_hidden_line("Enter Vorlane user password: ");
        try {
            return user_items_from_sign_in(user_name, get_upload_token(email, password));
        } catch (const HttpRequestError& error) {
            // A transfer failure carries an empty response, so it is passed on unchanged before
            // the response is examined.
            if (error.kind() != HttpRequestError::Kind::status_answer) throw;
            const auto message = retry_message(error.response());
            if (!message) throw wrap_http_exception(error);
            print_error(*message);
        }
    }
}

Json authenticate_user(const std::string& user_name) {
    const std::string& path = api_settings().global_config_filepath;
    if (exists_following_links(path)) {
        const Config config = load_config(path);
        // A known user is returned without contacting the service, so stored items that the
        // service no longer accepts are not noticed here.
        if (config.has_section(user_name)) return load_user(config, user_name);
    }
    check_user_name(user_name);
    Json user_items;
    try {
        user_items = prompt_user_for_user_items(user_name);
    } catch (const InputEnded& ended) {
        throw std::runtime_error(std::string(ended.what()) + "\n" + sign_in_first_line(user_name));
    }
    // The store is written only after the sign-in has succeeded; a refused or abandoned one leaves
    // it untouched.
    create_config(path);
    update_config(path, user_name, user_items);
    return user_items;
}

}  // namespace vorlane
