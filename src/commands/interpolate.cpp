/*
 * Fills in missing positions or repeated timestamps through a subcommand that works on images or
 * on a CSV file. Most options are registered here because they belong to this command; the CSV
 * format and keep_original come from the shared groups. When run, it locks the folder and passes
 * the converted record to interpolation.
 */
#include <cstdint>
#include <memory>

#include "commands/arg_parser.hpp"
#include "commands/command.hpp"
#include "commands/import_path_guard.hpp"
#include "commands/option_groups.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

class InterpolateCommand : public Command {
public:
    InterpolateCommand()
        : Command("interpolate", "Preprocess tool : Interpolate missing gps, identical timestamps, etc...") {}

    void add_basic_arguments(ArgumentParser& parser) const override {
        // Required and limited to two choices, so the parser rejects a missing or different value
        // before run starts.
        parser.add_option({.name = "data",
                           .choices = {std::string("missing_gps"), std::string("identical_timestamps")},
                           .required = true,
                           .help = "What to interpolate."});
        parser.add_option(
            {.name = "max_time_delta",
             .kind = ValueKind::RealNumber,
             .default_value = 1.0,
             .help = "Largest time in seconds outside the geotagged images that is still interpolated."});
        parser.add_option(
            {.name = "file_in_path", .help = "Path of the CSV file whose timestamps to interpolate."});
        parser.add_option(
            {.name = "file_format", .default_value = std::string("csv"), .help = "Format of the input file."});
        // The default is written as std::int64_t to match the WholeNumber kind. Column 0 is the
        // first, so the third column is 2.
        parser.add_option({.name = "time_column",
                           .kind = ValueKind::WholeNumber,
                           .default_value = std::int64_t{0},
                           .help = "Column of the timestamps, counted from 0."});
        parser.add_option({.name = "time_utc",
                           .kind = ValueKind::Switch,
                           .help = "The timestamps are seconds or milliseconds since the Unix epoch."});
        // This default format fits a time such as 2020-01-31T08:05:09Z.
        add_csv_format_arguments(parser, "%Y-%m-%dT%H:%M:%SZ");
        // The help is passed in because here the option concerns the input file, not images.
        add_keep_original_argument(
            parser,
            "Do not overwrite original file, instead save the file with interpolated times in a "
            "new file by adding suffix \"_processed\" to the input file.");
    }

    void add_advanced_arguments(ArgumentParser&) const override {}

    void run(const OptionRecord& args) const override {
        // The folder comes from import_path or video_import_path; file_in_path plays no part in
        // choosing it.
        const auto lock = lock_import_path(args);
        interpolation(interpolation_args(args));
    }
};

}  // namespace

std::unique_ptr<Command> make_interpolate_command() { return std::make_unique<InterpolateCommand>(); }

}  // namespace vorlane
