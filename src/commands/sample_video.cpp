/*
 * Defines the command that samples videos into images, and the factory that creates it. Its run
 * method locks the import path, then passes the converted options to the sampling step.
 */
#include <memory>

#include "commands/arg_parser.hpp"
#include "commands/command.hpp"
#include "commands/import_path_guard.hpp"
#include "commands/option_groups.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

class SampleVideoCommand : public Command {
public:
    SampleVideoCommand() : Command("sample_video", "Main tool : Sample video into images.") {}

    void add_basic_arguments(ArgumentParser& parser) const override {
        add_skip_subfolders_argument(parser);
        add_video_arguments(parser, true);
    }
    void add_advanced_arguments(ArgumentParser&) const override {}
    void run(const OptionRecord& args) const override {
        // The lock is held by a local object, so it lasts until sampling has returned or thrown.
        const auto lock = lock_import_path(args);
        sample_video(sample_video_args(args));
    }
};

}  // namespace

std::unique_ptr<Command> make_sample_video_command() { return std::make_unique<SampleVideoCommand>(); }

}  // namespace vorlane
