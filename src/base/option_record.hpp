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

// The text value of the named option, or null when the option is absent or holds no text.
inline const std::string* text_option(const OptionRecord& args, const std::string& name) {
    const auto it = args.find(name);
    return it == args.end() ? nullptr : std::get_if<std::string>(&it->second);
}

}  // namespace vorlane
