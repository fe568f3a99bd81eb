/*
 * Implements the subcommand that edits the stored credentials. It registers its options with the
 * parser; run then turns the parsed record into step arguments and hands them to edit_config. It
 * takes no import path lock, since it works on a credentials file and not on an image folder.
 */
#include <memory>

#include "commands/arg_parser.hpp"
#include "commands/command.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

class AuthenticateCommand : public Command {
public:
    AuthenticateCommand() : Command("authenticate", "Helper tool : (Re)run authentication.") {}

    void add_basic_arguments(ArgumentParser& parser) const override {
        // With no kind given, OptionSpec's default, Text, applies. With no default value either,
        // an omitted option arrives in the record as null.
        parser.add_option(
            {.name = "config_file",
             .help = "Path of the credentials file to edit (default: the one in your home folder)."});
        parser.add_option({.name = "user_name", .help = "Vorlane user name"});
        parser.add_option({.name = "user_email", .help = "Email address of the Vorlane user."});
        parser.add_option({.name = "user_password", .help = "Password of the Vorlane user."});
        parser.add_option({.name = "user_password_stdin",
                           .kind = ValueKind::Switch,
                           .help = "Read the password of the Vorlane user from the first line of standard input "
                                   "(with --user_email). Without it and without --user_password, the password "
                                   "is taken from the environment variable VORLANE_PASSWORD when set."});
        parser.add_option({.name = "jwt", .help = "JWT authentication token"});
        // When omitted, this one arrives as the boolean false instead of null, so code reading
        // user_key has to cope with a boolean as well as text.
        parser.add_option({.name = "user_key", .default_value = false, .help = "User key of the Vorlane user."});
        parser.add_option({.name = "force_overwrite",
                           .kind = ValueKind::Switch,
                           .help = "Replace the stored credentials of the user without asking."});
    }

    // The base class declares this pure virtual, so the empty body is needed for the class to be
    // instantiated.
    void add_advanced_arguments(ArgumentParser&) const override {}

    void run(const OptionRecord& args) const override { edit_config(edit_config_args(args)); }
};

}  // namespace

std::unique_ptr<Command> make_authenticate_command() { return std::make_unique<AuthenticateCommand>(); }

}  // namespace vorlane
