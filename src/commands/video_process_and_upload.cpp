/*
 * Defines the command that samples videos, processes the images and uploads them in one run. All
 * steps after the lock share one adjusted option record, and the order matters because each step
 * works on what the previous ones left.
 */
#include <memory>
#include <utility>
#include <vector>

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

class VideoProcessAndUploadCommand : public Command {
public:
    VideoProcessAndUploadCommand()
        : Command("video_process_and_upload",
                  "Batch tool : Sample video into images, process images and upload to Vorlane.") {}

    void add_basic_arguments(ArgumentParser& parser) const override {
        add_batch_basic_arguments(parser);
        add_video_arguments(parser, false);
    }
    void add_advanced_arguments(ArgumentParser& parser) const override {
        add_batch_advanced_arguments(parser);
        add_upload_tuning_arguments(parser);
    }
    void run(const OptionRecord& args) const override {
        const auto lock = lock_import_path(args);
        // The adjustment changes a record in place and args is const, so it gets a copy.
        OptionRecord adjusted = args;
        apply_blackvue_adjustment(adjusted);
        sample_video(sample_video_args(adjusted));
        const std::size_t unwritten = run_processing_steps(adjusted);
        // Images left unwritten do not prevent the upload; a stop raised here skips the steps
        // below, the check of that count included.
        std::vector<SequenceGroup> sent = upload_then_summary_on_stop(adjusted);
        post_process(post_process_args(adjusted));
        print_run_summary(run_summary_args(adjusted, std::move(sent)));
        // Checked last, after the upload, post-processing and summary.
        stop_if_images_unwritten(unwritten);
    }
};

}  // namespace

std::unique_ptr<Command> make_video_process_and_upload_command() {
    return std::make_unique<VideoProcessAndUploadCommand>();
}

}  // namespace vorlane
