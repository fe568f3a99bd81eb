/*
 * Defines the command that samples videos and then processes the images, without uploading them.
 * The options pass once through the camera configuration, and the resulting record drives
 * sampling, processing, post-processing and the summary.
 */
#include <memory>

#include "camera_support/blackvue_preset.hpp"
#include "commands/arg_parser.hpp"
#include "commands/command.hpp"
#include "commands/import_path_guard.hpp"
#include "commands/option_groups.hpp"
#include "commands/processing_steps.hpp"
#include "commands/run_summary_args.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

class VideoProcessCommand : public Command {
public:
    VideoProcessCommand()
        : Command("video_process",
                  "Batch tool : Sample video into images and process image meta data and insert it in image "
                  "EXIF ImageDescription.") {}

    void add_basic_arguments(ArgumentParser& parser) const override {
        add_batch_basic_arguments(parser);
        add_video_arguments(parser, false);
    }
    void add_advanced_arguments(ArgumentParser& parser) const override { add_batch_advanced_arguments(parser); }
    void run(const OptionRecord& args) const override {
        const auto lock = lock_import_path(args);
        // Later steps must read this record and not args, or they would miss the camera's
        // settings.
        const OptionRecord configured = apply_camera_specific_config(args);
        sample_video(sample_video_args(configured));
        const std::size_t unwritten = run_processing_steps(configured);
        post_process(post_process_args(configured));
        // No list of sent sequences is passed, which tells the summary that this command does not
        // upload.
        print_run_summary(run_summary_args(configured));
        // The count is held back until here so that post-processing and the summary come first.
        stop_if_images_unwritten(unwritten);
    }
};

}  // namespace

std::unique_ptr<Command> make_video_process_command() { return std::make_unique<VideoProcessCommand>(); }

}  // namespace vorlane
