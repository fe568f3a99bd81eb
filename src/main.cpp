#include <algorithm>
#include <csignal>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/command_line.hpp"
#include "base/console.hpp"
#include "base/error.hpp"
#include "commands/parse_guidance.hpp"
#include "commands/registry.hpp"
#include "version.hpp"

namespace {

using namespace vorlane;

// The exit statuses: the run ended normally, the run failed (its message printed), the command line was bad.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_RUN_FAILED = 1;
constexpr int EXIT_BAD_COMMAND_LINE = 2;

// Parses the command line and runs the chosen command; the exit status of a normal end or a bad
// command line.
int run_tool(const std::vector<std::string>& args) {
    // Whole, exact tokens only: "--adv" is accepted by the parser later but sets no level.
    const auto has_token = [&](const char* token) {
        return std::find(args.begin(), args.end(), token) != args.end();
    };
    const bool advanced = has_token("--advanced");
    set_run_arguments(args);

    if (has_token("--version")) {
        Message() << "\nVorlane tools version : " << VERSION << "\n";
        if (args.size() < 2) return EXIT_DONE;
    }

    const CommandList registered = registered_commands(advanced);
    const ArgumentParser parser = build_parser(registered, advanced);

    if (has_token("--full_help")) {
        for (const auto& command : registered) {
            Message() << "Subcommand '" << command->name() << "'\n"
                      << parser.subcommand(command->name())->format_help();
        }
    }

    OptionRecord options;
    try {
        options = parser.parse(args);
    } catch (const HelpRequested& help) {
        print_text(help.text());
        return EXIT_DONE;
    } catch (ParseError& error) {
        error.add_guidance(parse_guidance(error, args, advanced));
        print_text(error.report(), Stream::err);
        return EXIT_BAD_COMMAND_LINE;
    }

    const OptionValue tool = options["tool"];
    for (const char* name : {"tool", "advanced", "version", "full_help"}) options.erase(name);
    const auto* chosen = std::get_if<std::string>(&tool);
    if (chosen == nullptr) return EXIT_DONE;
    const auto command =
        std::find_if(registered.begin(), registered.end(), [&](const auto& c) { return c->name() == *chosen; });
    if (command == registered.end()) throw std::logic_error("no command named " + *chosen);
    (*command)->run(options);
    return EXIT_DONE;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A parent that closed its end of the event channel or of our output must not kill the run:
    // the failed write is reported instead.
    std::signal(SIGPIPE, SIG_IGN);

    int status = EXIT_RUN_FAILED;
    try {
        status = run_tool(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const RunStopped&) {
        // The step printed its message already.
    } catch (const std::exception& error) {
        print_line(error.what(), true);
    } catch (...) {
        print_line("unexpected error", true);
    }
    return status;
}
