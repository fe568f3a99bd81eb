/*
 * Runs the upload parameter step alone, as a subcommand. Its options are registered at two levels,
 * and run passes the record on under the folder lock.
 */
#include <memory>

#include "commands/arg_parser.hpp"
#include "commands/command.hpp"
#include "commands/import_path_guard.hpp"
#include "commands/option_groups.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

class ExtractUploadParamsCommand : public Command {
public:
    ExtractUploadParamsCommand()
        : Command("extract_upload_params", "Process unit tool : Extract and process upload parameters.") {}

    void add_basic_arguments(ArgumentParser& parser) const override {
        add_rerun_argument(parser);
        add_skip_subfolders_argument(parser);
        // This makes user_name required, so a command line without it fails in parsing, before run
        // is reached and any lock is taken.
        add_user_name_argument(parser);
    }
    void add_advanced_arguments(ArgumentParser& parser) const override { add_master_upload_argument(parser); }
    void run(const OptionRecord& args) const override {
        // Must come before the step, so that a second run on the folder stops before it changes
        // anything.
        const auto lock = lock_import_path(args);
        process_upload_params(upload_params_args(args));
    }
};

}  // namespace

std::unique_ptr<Command> make_extract_upload_params_command() {
    return std::make_unique<ExtractUploadParamsCommand>();
}

}  // namespace vorlane
