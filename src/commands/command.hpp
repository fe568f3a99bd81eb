// commands/: one unit per subcommand, the registry, the option parser and the step arguments.
#pragma once

#include <string>
#include <utility>

#include "base/option_record.hpp"

namespace vorlane {

class ArgumentParser;

// One subcommand ("tool"): its name and one-line help, its options at the basic and the advanced
// level, and the steps it runs.
class Command {
public:
    Command(std::string name, std::string help) : name_(std::move(name)), help_(std::move(help)) {}
    virtual ~Command() = default;

    const std::string& name() const { return name_; }
    const std::string& help() const { return help_; }

    virtual void add_basic_arguments(ArgumentParser& parser) const = 0;
    virtual void add_advanced_arguments(ArgumentParser& parser) const = 0;
    // Runs the steps in order; a step that cannot go on throws.
    virtual void run(const OptionRecord& args) const = 0;

private:
    std::string name_;
    std::string help_;
};

}  // namespace vorlane
