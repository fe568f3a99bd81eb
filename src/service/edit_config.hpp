#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorlane {

struct EditConfigArgs {
    std::optional<std::string> config_file;
    std::optional<std::string> user_name;
    std::optional<std::string> user_email;
    std::optional<std::string> user_password;
    std::optional<std::string> jwt;
    bool force_overwrite = false;
    std::optional<std::string> user_key;  // the option defaults to the truth value false: absent here
    bool user_password_stdin = false;     // the password is the first line of standard input
};

// With --user_email and no --user_password, the password comes from standard input or VORLANE_PASSWORD.
void edit_config(const EditConfigArgs& args);

}  // namespace vorlane
