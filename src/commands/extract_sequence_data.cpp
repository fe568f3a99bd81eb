/*
 * Runs the sequence step alone, as a subcommand. Options go into the parser first; run later
 * receives the finished record, takes the folder lock and starts the step.
 */
#include <memory>

#include "commands/arg_parser.hpp"
#include "commands/command.hpp"
#include "commands/import_path_guard.hpp"
#include "commands/option_groups.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

class ExtractSequenceDataCommand : public Command {
public:
    ExtractSequenceDataCommand()
        : Command("extract_sequence_data", "Process unit tool : Extract and process sequence properties.") {}

    void add_basic_arguments(ArgumentParser& parser) const override {
        add_rerun_argument(parser);
        add_skip_subfolders_argument(parser);
    }
    void add_advanced_arguments(ArgumentParser& parser) const override {
        add_offset_angle_argument(parser);
        // The duplicate angle defaults to the real number 5.0 here, while
        // add_batch_advanced_arguments passes the integer 5, so the record's type differs between
        // the two.
        add_sequence_arguments(parser, 5.0);
    }
    void run(const OptionRecord& args) const override {
        const auto lock = lock_import_path(args);
        process_sequence_properties(sequence_properties_args(args));
    }
};

}  // namespace

std::unique_ptr<Command> make_extract_sequence_data_command() {
    return std::make_unique<ExtractSequenceDataCommand>();
}

}  // namespace vorlane
