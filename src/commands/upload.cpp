/*
 * Defines the command that uploads images, and the factory that creates it. Under a lock on the
 * import path it uploads, post-processes and prints the summary, all from the same option record.
 */
#include <memory>
#include <utility>
#include <vector>

#include "commands/arg_parser.hpp"
#include "commands/command.hpp"
#include "commands/import_path_guard.hpp"
#include "commands/option_groups.hpp"
#include "commands/run_summary_args.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

class UploadCommand : public Command {
public:
    UploadCommand() : Command("upload", "Main tool : Upload images to Vorlane.") {}

    void add_basic_arguments(ArgumentParser& parser) const override { add_skip_subfolders_argument(parser); }
    void add_advanced_arguments(ArgumentParser& parser) const override {
        add_post_process_arguments(parser);
        add_upload_tuning_arguments(parser);
        add_dry_run_argument(parser);
    }
    void run(const OptionRecord& args) const override {
        const auto lock = lock_import_path(args);
        // If the upload stops the run, the exception leaves run here: post-processing is skipped,
        // and the helper has dealt with the summary.
        std::vector<SequenceGroup> sent = upload_then_summary_on_stop(args);
        post_process(post_process_args(args));
        // The list is moved because nothing reads it afterwards.
        print_run_summary(run_summary_args(args, std::move(sent)));
    }
};

}  // namespace

std::unique_ptr<Command> make_upload_command() { return std::make_unique<UploadCommand>(); }

}  // namespace vorlane
