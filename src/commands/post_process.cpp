/*
 * Runs post-processing as a command of its own. The options are turned into PostProcessArgs first,
 * because these decide whether the run writes and so whether it needs the lock on the import path.
 */
#include <memory>

#include "commands/arg_parser.hpp"
#include "commands/command.hpp"
#include "commands/import_path_guard.hpp"
#include "commands/option_groups.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

class PostProcessCommand : public Command {
public:
    PostProcessCommand()
        : Command("post_process",
                  "Post process tool : Post process for a given import path, including import summary and "
                  "grouping/moving based on import status.") {}

    void add_basic_arguments(ArgumentParser& parser) const override { add_skip_subfolders_argument(parser); }
    void add_advanced_arguments(ArgumentParser& parser) const override {
        add_post_process_arguments(parser);
        // The help text is passed in because the option is shared between commands, and here the
        // path is the target of a move.
        add_split_import_path_argument(
            parser, "Provide the path where the images should be moved to based on the import status.");
    }
    void run(const OptionRecord& args) const override {
        const PostProcessArgs post = post_process_args(args);
        // A summary or status list that is only printed reads the import path: it runs beside a run that writes.
        const auto lock = post_process_writes(post) ? lock_import_path(args) : nullptr;
        // The lock, if one was taken, is a local of run and so is held until post_process has
        // returned or thrown.
        post_process(post);
    }
};

}  // namespace

std::unique_ptr<Command> make_post_process_command() { return std::make_unique<PostProcessCommand>(); }

}  // namespace vorlane
