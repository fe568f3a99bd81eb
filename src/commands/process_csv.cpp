/*
 * Registers the options that describe the layout of a CSV file and hands them to process_csv under
 * the lock on the import path. A table of names produces the column options, so a further column
 * needs only one more entry there. The other options cover the time scale, the meta data and the
 * CSV format.
 */
#include <memory>
#include <utility>

#include "commands/arg_parser.hpp"
#include "commands/command.hpp"
#include "commands/import_path_guard.hpp"
#include "commands/option_groups.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

class ProcessCsvCommand : public Command {
public:
    ProcessCsvCommand()
        : Command("process_csv",
                  "Preprocess tool : Parse csv and preprocess the images, to enable running "
                  "process_and_upload.") {}

    void add_basic_arguments(ArgumentParser& parser) const override {
        parser.add_option({.name = "csv_path", .required = true, .help = "Path of the CSV file."});
        // GPS time counts from 1980 without leap seconds and Unix time from 1970, so the same
        // number means different moments and each scale has its own switch.
        parser.add_option({.name = "convert_gps_time",
                           .kind = ValueKind::Switch,
                           .help = "The timestamp column holds seconds on the GPS time scale."});
        parser.add_option({.name = "convert_utc_time",
                           .kind = ValueKind::Switch,
                           .help = "The timestamp column holds seconds or milliseconds since the Unix epoch."});
        // The first part becomes the name of the option, the second goes into its help.
        const std::pair<const char*, const char*> columns[] = {
            {"filename", "file names"},  {"timestamp", "times"},  {"latitude", "latitudes"},
            {"longitude", "longitudes"}, {"heading", "headings"}, {"altitude", "altitudes"},
            {"gps_week", "GPS weeks"},
        };
        for (const auto& [name, what] : columns) {
            // The entry "gps_week", "GPS weeks" gives the option --gps_week_column with the help
            // "Column of the GPS weeks, counted from 1."
            parser.add_option({.name = std::string(name) + "_column",
                               .kind = ValueKind::WholeNumber,
                               .help = std::string("Column of the ") + what + ", counted from 1."});
        }
        parser.add_option(
            {.name = "meta_columns", .help = "Columns of meta data, separated by commas, as in 7,9,10."});
        parser.add_option({.name = "meta_names", .help = "Names of the meta data, separated by commas."});
        parser.add_option(
            {.name = "meta_types",
             .help = "Specify the meta data types, separate types with commas, example \"string,string,long\". "
                     "Available types are [string, double, long, date, boolean]"});
        // The date is written with colons, as EXIF does, and the seconds have a fraction; the
        // format is an argument because interpolate shares this group.
        add_csv_format_arguments(parser, "%Y:%m:%d %H:%M:%S.%f");
    }

    void add_advanced_arguments(ArgumentParser& parser) const override {
        // KEEP_ORIGINAL_IMAGES_HELP does not fit here: it names a directory inside .vorlane, while
        // this text tells of one named after the import path with a suffix.
        add_keep_original_argument(parser,
                                   "Do not overwrite original images, instead save the processed images in a new "
                                   "directory by adding suffix \"_processed\" to the import_path.");
    }

    void run(const OptionRecord& args) const override {
        // Taken before the arguments are built and held until process_csv has ended.
        const auto lock = lock_import_path(args);
        process_csv(process_csv_args(args));
    }
};

}  // namespace

std::unique_ptr<Command> make_process_csv_command() { return std::make_unique<ProcessCsvCommand>(); }

}  // namespace vorlane
