/*
 * Runs the whole local processing of an import path as one command: adjust the options, process
 * the images, post-process, print the summary. The lock is taken before the first step and held
 * until run ends.
 */
#include <memory>

#include "commands/arg_parser.hpp"
#include "commands/blackvue_adjustment.hpp"
#include "commands/command.hpp"
#include "commands/import_path_guard.hpp"
#include "commands/option_groups.hpp"
#include "commands/processing_steps.hpp"
#include "commands/run_summary_args.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

class ProcessCommand : public Command {
public:
    ProcessCommand() : Command("process", "Main tool : Process image meta data and insert it in image EXIF.") {}

    void add_basic_arguments(ArgumentParser& parser) const override { add_batch_basic_arguments(parser); }
    void add_advanced_arguments(ArgumentParser& parser) const override { add_batch_advanced_arguments(parser); }
    void run(const OptionRecord& args) const override {
        const auto lock = lock_import_path(args);
        // The given record is const and the adjustment changes options, so it works on a copy; the
        // steps below must read the copy or they would miss the changes.
        OptionRecord adjusted = args;
        apply_blackvue_adjustment(adjusted);
        const std::size_t unwritten = run_processing_steps(adjusted);
        post_process(post_process_args(adjusted));
        print_run_summary(run_summary_args(adjusted));
        // This throws if images were left unwritten, so it must stay last or post-processing and
        // the summary would be skipped.
        stop_if_images_unwritten(unwritten);
    }
};

}  // namespace

std::unique_ptr<Command> make_process_command() { return std::make_unique<ProcessCommand>(); }

}  // namespace vorlane
