/*
 * Generates the manual page and the bash completion script from the command registry, so that both
 * follow the options the parser really takes. Each of the two functions builds a FullRegistry,
 * walks its commands and appends text to one string. The manual page passes names and help through
 * roff escaping; the completion script is shell code whose tables of options and values are filled
 * from the same parser. Both tell advanced options from basic ones by the group of the option.
 */
#include "commands/reference_pages.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "commands/registry.hpp"
#include "version.hpp"

namespace vorlane {
namespace {

constexpr const char* PROGRAM = "vorlane_tools";
// Compared with the group of each option, so it must match the name the parser gives that group;
// otherwise the advanced options would be listed as basic.
constexpr const char* ADVANCED_GROUP = "advanced options";

// The parser of a run with --advanced: every command with every option.
struct FullRegistry {
    // Members are initialised in the order of declaration, and parser is built from all, so all
    // must stay above it.
    CommandList basic = vorlane_tools_commands();
    CommandList advanced_only = vorlane_tools_advanced_commands();
    CommandList all = registered_commands(true);
    ArgumentParser parser = build_parser(all, true);
};

std::string value_text(const OptionValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return std::to_string(*whole);
    // A value that is neither text nor a whole number gives an empty string.
    return {};
}

// Text set as roff input: backslashes and hyphens escaped, no line starting a request.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // A backslash starts an escape in roff, so it is written as \e. A plain hyphen may be set
        // as a typographic one, and \- keeps option names fit for copying.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else if (c == '\n')
            out += ' ';
        else
            out += c;
    }
    // A line break has become a space, so only the very first character can start a line. A
    // leading dot or apostrophe would make roff read the line as a request; \& has no width and
    // prevents that, as in \&.vorlane.
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

// "--name VALUE" with the name in bold and the value in italics.
std::string roff_invocation(const OptionSpec& option) {
    const std::string invocation = option_invocation(option);
    const std::size_t space = invocation.find(' ');
    // An invocation without a space has no value to show, so all of it is bold.
    if (space == std::string::npos) return "\\fB" + roff(invocation) + "\\fR";
    return "\\fB" + roff(invocation.substr(0, space)) + "\\fR \\fI" + roff(invocation.substr(space + 1)) + "\\fR";
}

void append_option(std::string& out, const OptionSpec& option) {
    // After .TP the next line is the tag and the text that follows is its indented body, so the
    // invocation needs a line of its own.
    out += ".TP\n" + roff_invocation(option) + "\n";
    out += roff(option.help);
    // The space separates the word from the help before it; without help it would stand at the
    // start of the line.
    if (option.required) out += option.help.empty() ? "Required." : " Required.";
    out += "\n";
}

void append_command(std::string& out, const Command& command, const ArgumentParser& parser) {
    out += ".SS " + roff(command.name()) + "\n" + roff(command.help()) + "\n";
    bool advanced_heading = false;
    for (const OptionSpec& option : parser.options()) {
        // The heading is printed once, before the first advanced option, which is right only as
        // long as the parser lists the basic options first.
        if (option.group == ADVANCED_GROUP && !advanced_heading) {
            out += ".PP\n\\fIWith \\-\\-advanced also:\\fR\n";
            advanced_heading = true;
        }
        append_option(out, option);
    }
}

// Bash words of a list of options: "--a --b".
std::string option_words(const std::vector<const OptionSpec*>& options) {
    std::vector<std::string> words;
    for (const OptionSpec* option : options) words.push_back("--" + option->name);
    return joined(words, " ");
}

std::string case_pattern(const std::vector<std::string>& alternatives) {
    std::vector<std::string> quoted;
    // The alternatives hold a space between command and option, so they need the quotes to be one
    // shell pattern each: "a --x"|"a --y".
    for (const auto& alternative : alternatives) quoted.push_back("\"" + alternative + "\"");
    return joined(quoted, "|");
}

}  // namespace

std::string manual_page() {
    const FullRegistry registry;
    std::string out;
    out += ".TH VORLANE_TOOLS 1 \"\" \"" + std::string(PROGRAM) + " " + VERSION + "\" \"User Commands\"\n";
    out += ".SH NAME\n" + std::string(PROGRAM) + " \\- " + roff(MAIN_PROG) + "\n";
    out +=
        ".SH SYNOPSIS\n\\fB" + roff(PROGRAM) + "\\fR [\\fB\\-\\-advanced\\fR] \\fICOMMAND\\fR [\\fIOPTIONS\\fR]\n";
    out += ".br\n\\fB" + roff(PROGRAM) +
           "\\fR [\\fB\\-\\-advanced\\fR] \\fB\\-h\\fR | \\fB\\-\\-full_help\\fR | " + "\\fB\\-\\-version\\fR\n";
    out += ".SH DESCRIPTION\n" + roff(std::string(MAIN_USAGE)) + "\n";
    out += ".PP\n\\fB" + roff(PROGRAM) + "\\fR \\fICOMMAND\\fR \\fB\\-h\\fR lists the options of a command; " +
           "a unique prefix of an option name stands for the option, and \\fB\\-\\-name=value\\fR for " +
           "\\fB\\-\\-name value\\fR.\n";
    // Help is written by hand, as in bash_completion, ahead of the options the parser lists.
    out += ".SH OPTIONS\n.TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nshow this help text and exit\n";
    for (const OptionSpec& option : registry.parser.options()) append_option(out, option);
    out += ".SH COMMANDS\n";
    // The result of subcommand is dereferenced unchecked, so the commands of both lists must also
    // be in registered_commands(true), from which the parser is built.
    for (const auto& command : registry.basic)
        append_command(out, *command, *registry.parser.subcommand(command->name()));
    out += ".SH ADVANCED COMMANDS\nThese commands are available with \\fB\\-\\-advanced\\fR only.\n";
    for (const auto& command : registry.advanced_only)
        append_command(out, *command, *registry.parser.subcommand(command->name()));
    out +=
        ".SH EXIT STATUS\n.TP\n0\nThe command ran to its end, or help or the version was shown.\n"
        ".TP\n1\nThe command failed; the reason is on standard error.\n"
        ".TP\n2\nThe command line is not valid.\n";
    out += ".SH SEE ALSO\n\\fBffmpeg\\fR(1), \\fBffprobe\\fR(1)\n";
    return out;
}

std::string bash_completion() {
    const FullRegistry registry;
    std::vector<std::string> basic_names;
    for (const auto& command : registry.basic) basic_names.push_back(command->name());
    std::vector<std::string> advanced_names;
    for (const auto& command : registry.advanced_only) advanced_names.push_back(command->name());

    // A set, because several commands share options and each name should appear once in the shell
    // pattern; its sorted order also keeps the script stable.
    std::set<std::string> valued;          // every option that takes a value, to step over the value
    std::vector<std::string> value_cases;  // "command --option") completions of its value
    std::string option_cases;              // command) the options of the command
    for (const auto& command : registry.all) {
        const ArgumentParser& parser = *registry.parser.subcommand(command->name());
        std::vector<const OptionSpec*> basic;
        std::vector<const OptionSpec*> advanced;
        std::vector<std::string> file_values;
        std::vector<std::string> free_values;
        for (const OptionSpec& option : parser.options()) {
            (option.group == ADVANCED_GROUP ? advanced : basic).push_back(&option);
            // A switch is offered as an option but has no value to complete or to step over.
            if (option.kind == ValueKind::Switch) continue;
            valued.insert("--" + option.name);
            // Matches what the script compares, the command and the word before the cursor, as in
            // "process_csv --csv_path".
            const std::string key = command->name() + " --" + option.name;
            if (!option.choices.empty()) {
                std::vector<std::string> choices;
                for (const auto& choice : option.choices) choices.push_back(value_text(choice));
                value_cases.push_back("            " + case_pattern({key}) + ") COMPREPLY=($(compgen -W \"" +
                                      joined(choices, " ") + "\" -- \"$cur\")); return ;;\n");
            } else if (option.kind == ValueKind::Text) {
                // Text without a list of choices is completed with file names, whether or not the
                // option is a path.
                file_values.push_back(key);
            } else {
                free_values.push_back(key);
            }
        }
        if (!file_values.empty())
            value_cases.push_back("            " + case_pattern(file_values) +
                                  ") compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")); "
                                  "return ;;\n");
        // For the remaining kinds, such as whole numbers, the script returns with no proposals;
        // without this case it would offer option names where a value belongs.
        if (!free_values.empty())
            value_cases.push_back("            " + case_pattern(free_values) + ") return ;;\n");
        option_cases +=
            "        " + command->name() + ")\n            options=\"-h --help " + option_words(basic) + "\"\n";
        // The advanced options are appended only if --advanced was found on the line being
        // completed.
        if (!advanced.empty())
            option_cases += "            [[ -n $advanced ]] && options+=\" " + option_words(advanced) + "\"\n";
        option_cases += "            ;;\n";
    }
    std::vector<const OptionSpec*> general;
    for (const OptionSpec& option : registry.parser.options()) general.push_back(&option);

    std::string out;
    out += "# bash completion for vorlane_tools " + std::string(VERSION) +
           ", made from the program's commands and options when it was built.\n";
    out += "_vorlane_tools() {\n";
    out += "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n";
    out += "    local command=\"\" advanced=\"\" skip=\"\" options i\n";
    out += "    COMPREPLY=()\n";
    // Word 0 is the program. The scan runs to the end of the line, so --advanced also counts when
    // it stands after the cursor.
    out += "    for ((i = 1; i < ${#COMP_WORDS[@]}; i++)); do\n";
    out += "        if [[ -n $skip ]]; then skip=\"\"; continue; fi\n";
    out += "        case ${COMP_WORDS[i]} in\n";
    out += "            --advanced) advanced=1 ;;\n";
    // The value after such an option is skipped, or it could be taken for the command or for a
    // flag.
    out += "            " + joined(std::vector<std::string>(valued.begin(), valued.end()), "|") + ") skip=1 ;;\n";
    out += "            -*) ;;\n";
    // The first plain word before the cursor is the command. The word at the cursor is still being
    // typed, so it does not count and command names can be proposed for it.
    out += "            *) [[ -z $command && $i -lt $COMP_CWORD ]] && command=${COMP_WORDS[i]} ;;\n";
    out += "        esac\n";
    out += "    done\n";
    out += "    if [[ -n $command ]]; then\n";
    // Values come before options: a matching case returns, so the option list further down is not
    // reached.
    out += "        case \"$command $prev\" in\n";
    for (const auto& value_case : value_cases) out += value_case;
    out += "        esac\n";
    out += "    fi\n";
    out += "    case $command in\n";
    // With no command yet, a word starting with a hyphen gets the general options and any other
    // word the command names.
    out += "        \"\")\n";
    out += "            if [[ $cur != -* ]]; then\n";
    out += "                options=\"" + joined(basic_names, " ") + "\"\n";
    out += "                [[ -n $advanced ]] && options+=\" " + joined(advanced_names, " ") + "\"\n";
    out += "            else\n";
    out += "                options=\"-h --help " + option_words(general) + "\"\n";
    out += "            fi\n";
    out += "            ;;\n";
    out += option_cases;
    // A command the script does not know gets no proposals.
    out += "        *) return ;;\n";
    out += "    esac\n";
    // compgen keeps the words that start with what has been typed so far.
    out += "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n";
    out += "}\n";
    out += "complete -F _vorlane_tools vorlane_tools\n";
    return out;
}

}  // namespace vorlane
