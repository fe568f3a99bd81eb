/*
 * Runs the user property step alone, as a subcommand. It combines a required user name with
 * optional organization details, and run converts the record for process_user_properties while
 * holding the folder lock.
 */
#include <memory>

#include "commands/arg_parser.hpp"
#include "commands/command.hpp"
#include "commands/import_path_guard.hpp"
#include "commands/option_groups.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

class ExtractUserDataCommand : public Command {
public:
    ExtractUserDataCommand()
        : Command("extract_user_data", "Process unit tool : Extract and process user properties.") {}

    void add_basic_arguments(ArgumentParser& parser) const override {
        add_rerun_argument(parser);
        add_skip_subfolders_argument(parser);
        add_user_name_argument(parser);
        // Unlike the user name, none of these is required; an omitted organization name or key
        // stays null in the record.
        add_organization_arguments(parser);
    }
    void add_advanced_arguments(ArgumentParser& parser) const override { add_master_upload_argument(parser); }
    void run(const OptionRecord& args) const override {
        // Declared first so that it is destroyed last, after the step's arguments and work are
        // done.
        const auto lock = lock_import_path(args);
        process_user_properties(user_properties_args(args));
    }
};

}  // namespace

std::unique_ptr<Command> make_extract_user_data_command() { return std::make_unique<ExtractUserDataCommand>(); }

}  // namespace vorlane
