/*
 * Builds one-line hints that end in a ready-made sign-in command, and tells which HTTP statuses
 * count as refused credentials. The command is handed to command_line as a list of separate
 * arguments, not pasted into the text.
 */
#include "service/sign_in_hint.hpp"

#include <vector>

#include "base/command_line.hpp"

namespace vorlane {
namespace {

std::string given_or(const std::optional<std::string>& value, const char* placeholder) {
    // An empty text counts as not given, so the command shows the placeholder instead of an empty
    // argument.
    return value && !value->empty() ? *value : placeholder;
}

}  // namespace

bool refuses_credentials(long status) { return status == 401 || status == 403; }

std::string refused_sign_in_line(const std::string& user_name, long status) {
    return "The service refused the sign-in stored for user " + user_name + " (HTTP " + std::to_string(status) +
           "); to sign in again, run: " +
           command_line({"--advanced", "authenticate", "--user_name", user_name, "--force_overwrite"});
}

std::string sign_in_first_line(const std::string& user_name) {
    return "User " + user_name + " is not signed in on this computer; to sign in, run: " +
           command_line({"--advanced", "authenticate", "--user_name", user_name});
}

std::string sign_in_without_terminal_line(const std::optional<std::string>& user_name,
                                          const std::optional<std::string>& user_email) {
    return "Without a terminal, give the password on standard input or in VORLANE_PASSWORD: " +
           command_line({"--advanced", "authenticate", "--user_name", given_or(user_name, "NAME"), "--user_email",
                         given_or(user_email, "EMAIL"), "--user_password_stdin", "--force_overwrite"});
}

}  // namespace vorlane
