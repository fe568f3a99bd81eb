#pragma once

#include <string>
#include <vector>

#include "commands/arg_parser.hpp"

namespace vorlane {

// The lines shown after a parse error of `args` (the command line without the program's name), read at
// the level `advanced`: the names a misspelt command or option most likely stands for, and for a command
// or option that exists only with --advanced, the command line with it. Empty when there is nothing to add.
std::string parse_guidance(const ParseError& error, const std::vector<std::string>& args, bool advanced);

}  // namespace vorlane
