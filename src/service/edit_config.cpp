#include "service/edit_config.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "base/console.hpp"
#include "base/console_input.hpp"
#include "base/description_record.hpp"
#include "base/file_io.hpp"
#include "service/api_v4.hpp"
#include "service/config.hpp"
#include "service/login.hpp"
#include "service/sign_in_hint.hpp"

namespace vorlane {
namespace {

// Stored for a user given by name and key alone, without any credentials.
constexpr const char* PLACEHOLDER_USER_NAME = "Lxujl_KBAWlbxqvklVrcdiyky";
constexpr const char* PLACEHOLDER_UPLOAD_TOKEN = "Empty_sender_value";
// The environment variable that may hold the password, out of sight of `ps` and the shell's history.
constexpr const char* PASSWORD_VARIABLE = "VORLANE_PASSWORD";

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

// The password given without the command line: the first line of standard input with
// `user_password_stdin`, else VORLANE_PASSWORD. Absent when neither gives one.
std::optional<std::string> password_off_the_command_line(const EditConfigArgs& args) {
    if (args.user_password_stdin) {
        std::string line;
        try {
            line = read_input_line();
        } catch (const InputEnded&) {
            // An input without a line holds no password, as an empty line: refused below.
        }
        if (line.empty())
            throw std::runtime_error(
                "Error, --user_password_stdin was given, but the standard input holds no "
                "password, exiting...");
        return line;
    }
    const char* password = std::getenv(PASSWORD_VARIABLE);
    if (password != nullptr && *password != '\0') return std::string(password);
    return std::nullopt;
}

// The command itself; the caller adds the advice for an input that ends before an answer.
void edit_config_answering(EditConfigArgs args) {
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

    if (!given(args.user_password)) {
        if (args.user_password_stdin && !given(args.user_email))
            throw std::runtime_error("Error, --user_password_stdin needs --user_email, exiting...");
        // Read before any question, so that a piped password is the first line whatever is asked after it.
        if (given(args.user_email)) args.user_password = password_off_the_command_line(args);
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
        } catch (const HttpRequestError& error) {
            if (error.kind() != HttpRequestError::Kind::status_answer) throw;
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

}  // namespace

void edit_config(const EditConfigArgs& args) {
    try {
        edit_config_answering(args);
    } catch (const InputEnded& ended) {
        throw std::runtime_error(std::string(ended.what()) + "\n" +
                                 sign_in_without_terminal_line(args.user_name, args.user_email));
    }
}

}  // namespace vorlane
