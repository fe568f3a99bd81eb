#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/arg_parser.hpp"
#include "commands/command.hpp"

namespace vorlane {

inline constexpr const char* MAIN_PROG = "Vorlane import tool";
inline constexpr const char* MAIN_USAGE =
    "see -h for available tools and corresponding arguments, add --advanced to see additional advanced tools "
    "and/or arguments and --version to see version.";

using CommandList = std::vector<std::unique_ptr<Command>>;

// The three basic commands, in the order of the help.
CommandList vorlane_tools_commands();
// The fourteen commands registered only with --advanced.
CommandList vorlane_tools_advanced_commands();
// The commands of a run: the basic ones, and with `advanced` the advanced ones after them.
CommandList registered_commands(bool advanced);

// The options every subcommand has: --advanced and --version, and but for authenticate also --verbose
// and --import_path.
void add_general_arguments(ArgumentParser& parser, const std::string& command);

// The main parser with one subparser per command, in the order given; the advanced options of each
// command only when `advanced`.
ArgumentParser build_parser(const CommandList& commands, bool advanced);

}  // namespace vorlane
