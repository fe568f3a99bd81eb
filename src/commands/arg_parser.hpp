#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/option_record.hpp"

namespace vorlane {

enum class ValueKind {
    Switch,         // no value: true when given
    Text,           // the value unchanged
    WholeNumber,    // decimal integer
    RealNumber,     // decimal or exponent notation
    TruthFromText,  // any non-empty text is true, the empty text false
};

struct OptionSpec {
    std::string name{};  // the long name without "--"
    ValueKind kind = ValueKind::Text;
    OptionValue default_value{};         // null unless set
    std::vector<OptionValue> choices{};  // empty: any value of the kind
    bool required = false;
    std::string help{};
    std::string group{};  // help section; filled by the parser
};

// "--name" or "--name VALUE" as the help lists the option.
std::string option_invocation(const OptionSpec& definition);

// The words of a command line that a parser did not know.
struct UnknownWords {
    std::string command{};               // the subcommand slot's word, when no subcommand has that name
    std::vector<std::string> options{};  // option tokens (with any "=value") that name no option
};

// A bad command line. The parser that found it gives the usage line and the "<prog>: error: " prefix.
class ParseError : public std::runtime_error {
public:
    ParseError(std::string usage, const std::string& prog, const std::string& message, std::string command = "",
               UnknownWords unknown = {})
        : std::runtime_error(message),
          usage_(std::move(usage)),
          prefix_(prog + ": error: "),
          command_(std::move(command)),
          unknown_(std::move(unknown)) {}
    // The lines shown on standard error: usage, the prefixed message, then any guidance.
    std::string report() const { return usage_ + "\n" + prefix_ + what() + "\n" + guidance_; }

    // The subcommand whose parser found the error; empty for the main parser.
    const std::string& command() const { return command_; }
    const UnknownWords& unknown() const { return unknown_; }
    // Lines (each ending in a line break) shown after the message.
    void add_guidance(const std::string& lines) { guidance_ += lines; }

private:
    std::string usage_;
    std::string prefix_;
    std::string command_;
    UnknownWords unknown_;
    std::string guidance_;
};

// -h or --help was given: the help text of the parser it stood in.
class HelpRequested : public std::exception {
public:
    explicit HelpRequested(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }
    const char* what() const noexcept override { return "help requested"; }

private:
    std::string text_;
};

// Command-line parser for long options and subcommands: unique-prefix abbreviation, --name=value, values
// that look like negative numbers, typed values with choices, required options and generated help.
class ArgumentParser {
public:
    // An empty usage text makes the parser build its usage line from its options.
    explicit ArgumentParser(std::string prog, std::string usage = "");
    ArgumentParser(const ArgumentParser&) = delete;
    ArgumentParser& operator=(const ArgumentParser&) = delete;
    ArgumentParser(ArgumentParser&&) = default;
    ArgumentParser& operator=(ArgumentParser&&) = default;

    // Options added from now on are listed under this title in the help.
    void start_group(std::string title);
    // Throws std::logic_error for a name already registered or a default/choice of the wrong kind.
    void add_option(OptionSpec definition);

    // Turns on the optional subcommand slot; the chosen name lands in the record under `dest`.
    void add_subcommands(std::string dest, std::string help);
    // The subcommand's parser: its prog is this parser's usage text (or prog), a space and the name.
    ArgumentParser& add_subcommand(const std::string& name, std::string help);

    // Every registered option, with its default when not given, plus the subcommand slot and the
    // chosen subcommand's options. Throws ParseError or HelpRequested.
    OptionRecord parse(const std::vector<std::string>& args) const;

    const std::string& prog() const { return prog_; }
    const std::vector<OptionSpec>& options() const { return options_; }
    const OptionSpec* option(std::string_view name) const;
    const ArgumentParser* subcommand(std::string_view name) const;
    std::vector<std::string> subcommand_names() const;

    std::string format_usage() const;
    std::string format_help() const;

private:
    struct Subcommand {
        std::string name;
        std::string help;
        std::unique_ptr<ArgumentParser> parser;
    };

    OptionValue convert(const OptionSpec& definition, const std::string& text) const;
    // The option a long name from the command line stands for: its exact name, or the one option it is a
    // prefix of. Absent when there is none; throws ParseError when the prefix fits several.
    std::optional<std::string> matching_name(const std::string& name) const;
    // Reads the option token args[i] and its value (moving i past it) into the record; false when the
    // token names no option.
    bool take_option(const std::vector<std::string>& args, std::size_t& i, OptionRecord& record,
                     std::vector<bool>& given) const;
    // Parses what follows the subcommand word args[chosen] with that subcommand's parser.
    void parse_subcommand(const std::vector<std::string>& args, std::size_t chosen, OptionRecord& record) const;
    ParseError error(const std::string& message, UnknownWords unknown = {}) const;

    std::string prog_;
    std::string command_;  // the subcommand this parser reads; empty for a main parser
    std::string usage_;
    std::string current_group_ = "options";
    std::vector<OptionSpec> options_;
    std::string subcommand_dest_;
    std::string subcommand_help_;
    std::vector<Subcommand> subcommands_;
};

}  // namespace vorlane
