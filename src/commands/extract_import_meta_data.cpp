/*
 * Runs the import meta data step alone, as a subcommand. Its advanced options are the same group
 * that the batch commands use, so names and defaults agree between both ways of running the step.
 */
#include <memory>

#include "commands/arg_parser.hpp"
#include "commands/command.hpp"
#include "commands/import_path_guard.hpp"
#include "commands/option_groups.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

class ExtractImportMetaDataCommand : public Command {
public:
    ExtractImportMetaDataCommand()
        : Command("extract_import_meta_data", "Process unit tool: Extract and process import meta properties.") {}

    void add_basic_arguments(ArgumentParser& parser) const override {
        add_rerun_argument(parser);
        add_skip_subfolders_argument(parser);
    }
    void add_advanced_arguments(ArgumentParser& parser) const override { add_import_meta_arguments(parser); }
    void run(const OptionRecord& args) const override {
        // The variable looks unused but must stay: it owns the lock object while the next line
        // works in the folder.
        const auto lock = lock_import_path(args);
        process_import_meta_properties(import_meta_properties_args(args));
    }
};

}  // namespace

std::unique_ptr<Command> make_extract_import_meta_data_command() {
    return std::make_unique<ExtractImportMetaDataCommand>();
}

}  // namespace vorlane
