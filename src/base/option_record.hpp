#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace vorlane {

// One parsed option: null (absent), a switch or truth value, a whole number, a real number or a text.
using OptionValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// The parsed command line of one run: long option name without "--" to its value, one entry for every
// option registered for the chosen subcommand.
using OptionRecord = std::map<std::string, OptionValue>;

}  // namespace vorlane
