/*
 * Turns a parse error into hints. Two parsers are built, one for the level of the run and one for
 * --advanced, and an unknown command or option is looked up in both: a name known only to the
 * second needs --advanced, and a name known to neither is compared with similar ones. The guide
 * functions collect their findings in one Correction, whose copy of the command line is corrected
 * only where a single candidate is left. parse_guidance then prints that copy only if something in
 * it needs --advanced.
 */
#include "commands/parse_guidance.hpp"

#include <algorithm>
#include <optional>

#include "base/command_line.hpp"
#include "base/spelling.hpp"
#include "base/text.hpp"
#include "commands/registry.hpp"

namespace vorlane {
namespace {

constexpr const char* ADVANCED = "--advanced";

// "a", "a or b", "a, b or c" (with "and" in place of "or" when asked).
std::string listed(const std::vector<std::string>& names, const std::string& conjunction = "or") {
    if (names.size() == 1) return names.front();
    // Needs at least one name, since end() - 1 and back() have no meaning on an empty list; the
    // callers return before this when they have none. Three names a, b, c give "a, b or c".
    const std::vector<std::string> head(names.begin(), names.end() - 1);
    return joined(head, ", ") + " " + conjunction + " " + names.back();
}

std::vector<std::string> with_affixes(std::vector<std::string> names, const std::string& before,
                                      const std::string& after) {
    for (auto& name : names) name = before + name + after;
    return names;
}

// The long name of an option token: "--name" or "--name=value" gives "name"; empty for any other token.
std::string option_name(const std::string& token) {
    if (!token.starts_with("--")) return "";
    // find counts from the start of the token, dashes included, so 2 is taken off to get a length:
    // in "--name=value" the sign is at 6 and the name has 4 characters. A bare "--" gives an empty
    // name, which guide_option ignores.
    return token.substr(2, token.find('=') == std::string::npos ? std::string::npos : token.find('=') - 2);
}

// Whether the parser takes the name: its exact name, or the prefix of exactly one of its options.
bool takes_option(const ArgumentParser& parser, const std::string& name) {
    // The exact name is tested first because it may also be the prefix of a longer option, which
    // would make the count below 2.
    if (parser.option(name) != nullptr) return true;
    return std::count_if(parser.options().begin(), parser.options().end(),
                         [&](const OptionSpec& o) { return o.name.starts_with(name); }) == 1;
}

std::vector<std::string> option_names(const ArgumentParser& parser) {
    // "help" is added by hand so that a misspelling of it can be matched too; guide_option exempts
    // it from its last test.
    std::vector<std::string> names{"help"};
    for (const auto& definition : parser.options()) names.push_back(definition.name);
    return names;
}

// What the guidance found: the lines so far, and the command line corrected by the names it is sure of.
struct Correction {
    std::string lines{};
    std::vector<std::string> args{};
    std::vector<std::string> advanced_only{};  // shown names of commands or options that need --advanced
    bool command = false;                      // the names are of commands
};

void guide_command(const std::string& word, const ArgumentParser& current, const ArgumentParser& full,
                   bool advanced, Correction& out) {
    out.command = true;
    const auto at = std::find(out.args.begin(), out.args.end(), word);
    // The word is spelt correctly and only the level is wrong, so the command line keeps it and no
    // suggestion is made.
    if (!advanced && full.subcommand(word) != nullptr) {
        out.advanced_only.push_back("'" + word + "'");
        return;
    }
    // At the basic level the names of the full parser are searched, so a misspelt advanced command
    // can be found as well.
    const std::vector<std::string> close =
        closest_names(word, advanced ? current.subcommand_names() : full.subcommand_names());
    if (close.empty()) return;
    out.lines += "Did you mean " + listed(with_affixes(close, "'", "'")) + "?\n";
    // With two or more candidates the choice is left to the user and the command line stays as
    // typed.
    if (close.size() != 1 || at == out.args.end()) return;
    *at = close.front();
    // The corrected name may itself be an advanced command, in which case the user gets both
    // lines: the suggestion and the need for --advanced.
    if (current.subcommand(close.front()) == nullptr) out.advanced_only.push_back("'" + close.front() + "'");
}

void guide_option(const std::string& token, const ArgumentParser& current, const ArgumentParser* full,
                  bool advanced, Correction& out) {
    const std::string name = option_name(token);
    if (name.empty()) return;
    // A prefix that fits exactly one option of the full parser counts as known here, and is
    // reported as it was typed.
    if (!advanced && full != nullptr && takes_option(*full, name)) {
        out.advanced_only.push_back("--" + name);
        return;
    }
    const ArgumentParser& known = advanced || full == nullptr ? current : *full;
    const std::vector<std::string> close = closest_names(name, option_names(known));
    if (close.empty()) return;
    out.lines += "Did you mean " + listed(with_affixes(close, "--", "")) + "?\n";
    if (close.size() != 1) return;
    const std::size_t eq = token.find('=');
    // A value attached to the token is carried over: "--nmae=5" corrected to "name" becomes
    // "--name=5".
    const std::string fixed = "--" + close.front() + (eq == std::string::npos ? "" : token.substr(eq));
    std::replace(out.args.begin(), out.args.end(), token, fixed);
    if (!takes_option(current, close.front()) && close.front() != "help")
        out.advanced_only.push_back("--" + close.front());
}

}  // namespace

std::string parse_guidance(const ParseError& error, const std::vector<std::string>& args, bool advanced) {
    const ArgumentParser current = build_parser(registered_commands(advanced), advanced);
    const ArgumentParser full = build_parser(registered_commands(true), true);
    Correction out{.args = args};
    if (!error.unknown().command.empty()) {
        guide_command(error.unknown().command, current, full, advanced, out);
    } else {
        const ArgumentParser* parser = error.command().empty() ? &current : current.subcommand(error.command());
        const ArgumentParser* full_parser = error.command().empty() ? &full : full.subcommand(error.command());
        // The command is not known at this level, so there are no options to compare with. A
        // missing full parser is no obstacle: guide_option then uses the current one.
        if (parser == nullptr) return "";
        for (const std::string& token : error.unknown().options)
            guide_option(token, *parser, full_parser, advanced, out);
    }
    // At the advanced level the suggestions come from the current parser itself, so this list
    // stays empty and the flag below is not added.
    if (out.advanced_only.empty()) return out.lines;
    out.args.insert(out.args.begin(), ADVANCED);
    const bool one = out.advanced_only.size() == 1;
    const std::string kind = out.command ? "command" : "option";
    out.lines += listed(out.advanced_only, "and") +
                 (one ? " is an advanced " + kind + "; it needs " : " are advanced " + kind + "s; they need ") +
                 ADVANCED + ": " + command_line(out.args) + "\n";
    return out.lines;
}

}  // namespace vorlane
