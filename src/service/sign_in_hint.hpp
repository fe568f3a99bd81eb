#pragma once

#include <optional>
#include <string>

namespace vorlane {

// Whether an HTTP status refuses the credentials a request carried (401 or 403).
bool refuses_credentials(long status);

// The line that ends the report of an answer refusing the upload token stored for `user_name`: the command
// that signs the user in again.
std::string refused_sign_in_line(const std::string& user_name, long status);

// The line added when a sign-in during a run finds no answer on standard input.
std::string sign_in_first_line(const std::string& user_name);

// The line added when `authenticate` finds no answer on standard input: the command that signs in
// without one (user name and e-mail shown as placeholders when not given).
std::string sign_in_without_terminal_line(const std::optional<std::string>& user_name,
                                          const std::optional<std::string>& user_email);

}  // namespace vorlane
