/*
 * Offers the writing of image descriptions into EXIF as a subcommand of its own. The options come
 * from shared groups, and run locks the folder, writes, then checks the result.
 */
#include <memory>

#include "commands/arg_parser.hpp"
#include "commands/command.hpp"
#include "commands/import_path_guard.hpp"
#include "commands/option_groups.hpp"
#include "commands/processing_steps.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

class ExifInsertCommand : public Command {
public:
    ExifInsertCommand()
        : Command("exif_insert",
                  "Process unit tool : Format and insert Vorlane image description into image EXIF "
                  "ImageDescription.") {}

    void add_basic_arguments(ArgumentParser& parser) const override {
        add_rerun_argument(parser);
        add_skip_subfolders_argument(parser);
    }
    void add_advanced_arguments(ArgumentParser& parser) const override {
        add_master_upload_argument(parser);
        add_exif_insert_arguments(parser);
        add_keep_original_argument(parser, KEEP_ORIGINAL_IMAGES_HELP);
    }
    void run(const OptionRecord& args) const override {
        // Kept in a named variable so that the lock object lives until run returns; an unnamed
        // result would be destroyed at the end of this statement.
        const auto lock = lock_import_path(args);
        // The inner call runs first, and its result feeds the check.
        stop_if_images_unwritten(insert_VORJson(insert_VORJson_args(args)));
    }
};

}  // namespace

std::unique_ptr<Command> make_exif_insert_command() { return std::make_unique<ExifInsertCommand>(); }

}  // namespace vorlane
