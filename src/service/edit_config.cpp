#include "service/edit_config.hpp"

#include <cstdio>
#include <stdexcept>

#include "base/console.hpp"
#include "base/console_input.hpp"
#include "base/description_record.hpp"
#include "base/file_io.hpp"
#include "service/api_v4.hpp"
#include "service/config.hpp"
#include "service/login.hpp"

namespace vorlane {
namespace {

// Stored for a user given by name and key alone, without any credentials.
constexpr const char* PLACEHOLDER_USER_NAME = "Lxujl_KBAWlbxqvklVrcdiyky";
constexpr const char* PLACEHOLDER_UPLOAD_TOKEN = "Empty_sender_value";

bool given(const std::optional<std::string>& value) { return value && !value->empty(); }

// The text in single quotes, or in double quotes when it holds a single quote but no double quote. Inside,
// a backslash and the chosen quote get a backslash before them; line feed, carriage return and tab are
// written \n, \r and \t, and the other control characters \x followed by two hex digits.
std::string quoted_literal(std::string_view text) {
    const char quote =
        text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos ? '"' : '\'';
    std::string out(1, quote);
    for (const unsigned char c : text) {
        if (c == '\\' || c == quote) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + quote;
}

// The stored items but the upload token, as {'key': 'value', ...}.
std::string items_without_token(const Json& user_items) {
    std::string out = "{";
    for (const auto& [key, value] : user_items.items()) {
        if (key == "user_upload_token") continue;
        if (out.size() > 1) out += ", ";
        out += quoted_literal(key) + ": " + quoted_literal(value.get<std::string>());
    }
    return out + "}";
}

bool confirms(const std::string& answer) {
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

}  // namespace

void edit_config(const EditConfigArgs& args) {
    const std::string config_path = args.config_file ? *args.config_file : api_settings().global_config_filepath;
    if (!exists_following_links(config_path)) create_config(config_path);

    if (given(args.jwt)) {
        // Without a name and a key the section could not be used by any later run.
        if (!given(args.user_name) || !given(args.user_key))
            throw std::runtime_error("Error, --jwt needs both --user_name and --user_key, exiting...");
        update_config(config_path, *args.user_name,
                      Json{{VOR_SETTINGS_USERNAME, *args.user_name},
                           {VOR_SETTINGS_USER_KEY, *args.user_key},
                           {"user_upload_token", *args.jwt}});
        return;
    }
    if (given(args.user_key) && given(args.user_name)) {
        update_config(config_path, *args.user_name,
                      Json{{VOR_SETTINGS_USERNAME, PLACEHOLDER_USER_NAME},
                           {VOR_SETTINGS_USER_KEY, *args.user_key},
                           {"user_upload_token", PLACEHOLDER_UPLOAD_TOKEN}});
        return;
    }

    const std::string user_name =
        given(args.user_name) ? *args.user_name
                              : read_line("Enter the Vorlane username you would like to (re)authenticate: ");
    check_user_name(user_name);

    const Config config = load_config(config_path);
    if (config.has_section(user_name) && !args.force_overwrite) {
        Message() << "Warning, username exists with the following items : "
                  << items_without_token(load_user(config, user_name));
        const std::string answer = read_line(
            "Are you sure you would like to re-authenticate (current parameters will be overwritten) "
            "[y,Y,yes,Yes]? ");
        if (!confirms(answer)) {
            Message() << "Aborting re-authentication. If you would like to re-authenticate username " << user_name
                      << ", rerun this command and confirm re-authentication.";
            return;
        }
    }

    Json user_items;
    if (given(args.user_email) && given(args.user_password)) {
        Json answer;
        try {
            answer = get_upload_token(*args.user_email, *args.user_password);
        } catch (const HttpStatusError& error) {
            throw wrap_http_exception(error);
        }
        user_items = user_items_from_sign_in(user_name, answer);
        const Json& token = user_items["user_upload_token"];
        if (!token.is_string() || token.get<std::string>().empty())
            throw std::runtime_error("Authentication failed for username " + user_name + ", please try again.");
    } else {
        user_items = prompt_user_for_user_items(user_name);
    }
    update_config(config_path, user_name, user_items);
}

}  // namespace vorlane
