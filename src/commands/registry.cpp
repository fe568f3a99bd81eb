/*
 * Builds the list of commands a run offers and the argument parser that reads their options.
 * Factory functions, declared here and linked in from elsewhere, create the command objects, and
 * two list functions fix their order. registered_commands joins the lists, and build_parser turns
 * whichever list it receives into one subparser per command. Options common to the commands go in
 * ahead of the command's own, and the same advanced flag is meant to be given to both functions.
 */
#include "commands/registry.hpp"

namespace vorlane {

// Each defined in the command's own file.
std::unique_ptr<Command> make_process_command();
std::unique_ptr<Command> make_upload_command();
std::unique_ptr<Command> make_process_and_upload_command();
std::unique_ptr<Command> make_sample_video_command();
std::unique_ptr<Command> make_video_process_command();
std::unique_ptr<Command> make_video_process_and_upload_command();
std::unique_ptr<Command> make_extract_user_data_command();
std::unique_ptr<Command> make_extract_geotag_data_command();
std::unique_ptr<Command> make_extract_import_meta_data_command();
std::unique_ptr<Command> make_extract_sequence_data_command();
std::unique_ptr<Command> make_extract_upload_params_command();
std::unique_ptr<Command> make_exif_insert_command();
std::unique_ptr<Command> make_process_csv_command();
std::unique_ptr<Command> make_authenticate_command();
std::unique_ptr<Command> make_interpolate_command();
std::unique_ptr<Command> make_post_process_command();
std::unique_ptr<Command> make_preview_command();

namespace {

constexpr const char* ADVANCED_HELP =
    "Use the tools under an advanced level with additional arguments and tools available.";
constexpr const char* VERSION_HELP = "Print vorlane tools version.";

// Called for the main parser and again for each subparser, so both switches are declared before
// and after the command name.
void add_level_and_version(ArgumentParser& parser) {
    parser.add_option({.name = "advanced", .kind = ValueKind::Switch, .help = ADVANCED_HELP});
    parser.add_option({.name = "version", .kind = ValueKind::Switch, .help = VERSION_HELP});
}

}  // namespace

CommandList vorlane_tools_commands() {
    CommandList commands;
    commands.push_back(make_process_command());
    commands.push_back(make_upload_command());
    commands.push_back(make_process_and_upload_command());
    return commands;
}

// The order here is the order in which registered_commands appends them, and so the order of the
// subparsers.
CommandList vorlane_tools_advanced_commands() {
    CommandList commands;
    commands.push_back(make_sample_video_command());
    commands.push_back(make_video_process_command());
    commands.push_back(make_video_process_and_upload_command());
    commands.push_back(make_extract_user_data_command());
    commands.push_back(make_extract_geotag_data_command());
    commands.push_back(make_extract_import_meta_data_command());
    commands.push_back(make_extract_sequence_data_command());
    commands.push_back(make_extract_upload_params_command());
    commands.push_back(make_exif_insert_command());
    commands.push_back(make_process_csv_command());
    commands.push_back(make_authenticate_command());
    commands.push_back(make_interpolate_command());
    commands.push_back(make_post_process_command());
    commands.push_back(make_preview_command());
    return commands;
}

CommandList registered_commands(bool advanced) {
    CommandList commands = vorlane_tools_commands();
    if (!advanced) return commands;
    // The commands are unique_ptr objects, which cannot be copied, so each one is moved out of the
    // temporary list. That list lives until the loop ends.
    for (auto& command : vorlane_tools_advanced_commands()) commands.push_back(std::move(command));
    return commands;
}

// The command is recognised by its name alone, so renaming a command also means changing the names
// compared here. For example, process gets a required import_path, sample_video an optional one,
// and authenticate none.
void add_general_arguments(ArgumentParser& parser, const std::string& command) {
    add_level_and_version(parser);
    if (command == "authenticate") return;
    const bool import_path_optional = command == "interpolate" || command == "video_process" ||
                                      command == "video_process_and_upload" || command == "sample_video";
    parser.add_option({.name = "verbose", .kind = ValueKind::Switch, .help = "print debug info"});
    parser.add_option({.name = "import_path",
                       .required = !import_path_optional,
                       .help = "path to your photos, or in case of video, path where the photos from video "
                               "sampling will be saved"});
}

ArgumentParser build_parser(const CommandList& commands, bool advanced) {
    ArgumentParser parser(MAIN_PROG, MAIN_USAGE);
    add_level_and_version(parser);
    parser.add_option({.name = "full_help",
                       .kind = ValueKind::Switch,
                       .help = "Print full help for all the available commands and their arguments."});
    parser.add_subcommands("tool", "Please choose one of the available tools");
    for (const auto& command : commands) {
        // The reference is used only within this pass, before the next subparser is added.
        ArgumentParser& sub = parser.add_subcommand(command->name(), command->help());
        // General options come before the first start_group call, so they stay out of the two
        // named groups.
        add_general_arguments(sub, command->name());
        sub.start_group("basic options");
        command->add_basic_arguments(sub);
        // The flag widens basic commands too: process, for instance, gains its advanced group
        // although it is registered either way.
        if (advanced) {
            sub.start_group("advanced options");
            command->add_advanced_arguments(sub);
        }
    }
    return parser;
}

}  // namespace vorlane
