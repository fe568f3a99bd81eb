/*
 * Runs the geotag step alone, as a subcommand. The parser fills the record from the option groups
 * chosen here, and run converts that record into the arguments of process_geotag_properties.
 */
#include <memory>

#include "commands/arg_parser.hpp"
#include "commands/command.hpp"
#include "commands/import_path_guard.hpp"
#include "commands/option_groups.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

class ExtractGeotagDataCommand : public Command {
public:
    ExtractGeotagDataCommand()
        : Command("extract_geotag_data", "Process unit tool : Extract and process time and location properties.") {
    }

    void add_basic_arguments(ArgumentParser& parser) const override {
        add_rerun_argument(parser);
        add_skip_subfolders_argument(parser);
    }
    void add_advanced_arguments(ArgumentParser& parser) const override {
        add_geotag_arguments(parser);
        // Added separately because the geotag group does not contain offset_angle.
        add_offset_angle_argument(parser);
    }
    void run(const OptionRecord& args) const override {
        // Taken before the step and destroyed after it, also when the step throws, because the
        // local variable owns the lock object.
        const auto lock = lock_import_path(args);
        process_geotag_properties(geotag_properties_args(args));
    }
};

}  // namespace

std::unique_ptr<Command> make_extract_geotag_data_command() {
    return std::make_unique<ExtractGeotagDataCommand>();
}

}  // namespace vorlane
