/*
 * Turns command-line words into an option record, and writes usage and help from the same
 * definitions. Options and subcommands are registered first; parse then starts from the defaults,
 * lets take_option overwrite them word by word, and checks that the required options were given.
 * The words after a subcommand go to that subcommand's own parser, whose record is merged into the
 * parent's. Faults in the words and requests for help leave as exceptions, while mistakes in the
 * registration are thrown as std::logic_error.
 */
#include "commands/arg_parser.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "base/json_format.hpp"
#include "base/number.hpp"
#include "base/text.hpp"

namespace vorlane {
namespace {

constexpr std::size_t HELP_WIDTH = 80;
constexpr std::size_t HELP_COLUMN = 24;  // where help texts start
constexpr const char* HELP_NAME = "help";

// "-90", "-0.5", "-.5": values, never options.
bool looks_like_negative_number(std::string_view token) {
    // Only the start of the word counts: "-5x" is a value here too, and it is left to convert to
    // judge it.
    return token.size() > 1 && token[0] == '-' &&
           (is_ascii_digit(token[1]) || (token.size() > 2 && token[1] == '.' && is_ascii_digit(token[2])));
}

bool looks_like_option(std::string_view token) {
    // A lone "-" is an ordinary word. "-inf" counts as an option, so as a value it has to be
    // written --name=-inf.
    return token.size() > 1 && token[0] == '-' && !looks_like_negative_number(token);
}

// White space around a number is ignored.
std::optional<std::int64_t> parse_whole_number(std::string_view text) { return parse_integer(trim(text)); }

// Decimal or exponent notation, and inf; NaN is no number of any option.
std::optional<double> parse_real_number(std::string_view text) {
    const auto value = parse_real(trim(text));
    if (!value || std::isnan(*value)) return std::nullopt;
    return value;
}

// The form used in error messages: text stands in quotes, so that an empty or blank value can be
// seen.
std::string shown(const OptionValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return "'" + *text + "'";
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return std::to_string(*whole);
    if (const auto* real = std::get_if<double>(&value)) return format_double(*real);
    if (const auto* truth = std::get_if<bool>(&value)) return *truth ? "true" : "false";
    return "none";
}

std::string plain(const OptionValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return shown(value);
}

// The pieces one after the other. Built by appending: GCC 12 warns, wrongly, of overlapping copies
// (-Wrestrict, its bug 105329) when a literal is put in front of a temporary string with operator+.
std::string concat(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (const std::string_view piece : pieces) out += piece;
    return out;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// What stands for the value in usage and help: an option named width shows WIDTH, one with the
// choices 1 and 2 shows {1,2}.
std::string metavar(const OptionSpec& definition) {
    if (definition.choices.empty()) return upper(definition.name);
    std::vector<std::string> names;
    for (const auto& choice : definition.choices) names.push_back(plain(choice));
    return concat({"{", joined(names, ","), "}"});
}

std::string invocation(const OptionSpec& definition) {
    return definition.kind == ValueKind::Switch ? "--" + definition.name
                                                : concat({"--", definition.name, " ", metavar(definition)});
}

// Fills each line with as many words as fit. Runs of blanks and line feeds count as one blank, and
// a word longer than the width gets a line of its own, uncut.
std::vector<std::string> wrapped(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(" \n", pos);
        if (start == std::string_view::npos) break;
        const std::size_t stop = std::min(text.find_first_of(" \n", start), text.size());
        const std::string_view word = text.substr(start, stop - start);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        pos = stop;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// One entry of a help list: the invocation, then its help from HELP_COLUMN on (on the next line when
// the invocation is too wide).
void append_entry(std::string& out, std::size_t indent, const std::string& name, const std::string& help) {
    std::string line(indent, ' ');
    line += name;
    const auto help_lines = wrapped(help, HELP_WIDTH - HELP_COLUMN);
    if (help_lines.empty()) {
        out += line + "\n";
        return;
    }
    // At least two blanks part the name from its help: a line of 22 characters is padded to 24,
    // one of 23 sends the help to the next line.
    if (line.size() + 2 <= HELP_COLUMN) {
        line.resize(HELP_COLUMN, ' ');
    } else {
        out += line + "\n";
        line.assign(HELP_COLUMN, ' ');
    }
    out += line + help_lines.front() + "\n";
    for (std::size_t i = 1; i < help_lines.size(); ++i)
        out += std::string(HELP_COLUMN, ' ') + help_lines[i] + "\n";
}

}  // namespace

std::string option_invocation(const OptionSpec& definition) { return invocation(definition); }

ArgumentParser::ArgumentParser(std::string prog, std::string usage)
    : prog_(std::move(prog)), usage_(std::move(usage)) {}

// Holds for the options added from here on, as add_option copies the title into each.
void ArgumentParser::start_group(std::string title) { current_group_ = std::move(title); }

void ArgumentParser::add_option(OptionSpec definition) {
    // The name help is refused because the parser answers -h and --help itself.
    if (definition.name.empty() || definition.name == HELP_NAME || option(definition.name) != nullptr)
        throw std::logic_error("option --" + definition.name + " registered twice in " + prog_);
    // A switch that is not given must read as false rather than as no value.
    if (definition.kind == ValueKind::Switch && std::holds_alternative<std::monostate>(definition.default_value))
        definition.default_value = false;
    // convert compares whole OptionValues, and two of them are equal only when they hold the same
    // type. A choice of another type could never be matched, so it is refused here; kinds other
    // than whole numbers and text take no choices.
    for (const auto& choice : definition.choices) {
        const bool fits = definition.kind == ValueKind::WholeNumber ? std::holds_alternative<std::int64_t>(choice)
                          : definition.kind == ValueKind::Text      ? std::holds_alternative<std::string>(choice)
                                                                    : false;
        if (!fits) throw std::logic_error("a choice of --" + definition.name + " does not fit its kind");
    }
    definition.group = current_group_;
    options_.push_back(std::move(definition));
}

// The name under which the chosen subcommand is recorded. While it is empty the parser takes no
// subcommands, so this call has to come first.
void ArgumentParser::add_subcommands(std::string dest, std::string help) {
    subcommand_dest_ = std::move(dest);
    subcommand_help_ = std::move(help);
}

// The returned reference stays good when more subcommands are added, because each parser is held
// by a pointer of its own.
ArgumentParser& ArgumentParser::add_subcommand(const std::string& name, std::string help) {
    if (subcommand_dest_.empty()) throw std::logic_error("add_subcommands must come before add_subcommand");
    if (subcommand(name) != nullptr) throw std::logic_error("subcommand " + name + " registered twice");
    // The subcommand's program name extends the parent's: "tool" and "sync" give "tool sync". A
    // usage text set by hand takes the place of the parent's name.
    const std::string prefix = usage_.empty() ? prog_ : usage_;
    subcommands_.push_back({name, std::move(help), std::make_unique<ArgumentParser>(prefix + " " + name)});
    // Passed on in every ParseError, so that the receiver can tell which subcommand found the
    // fault.
    subcommands_.back().parser->command_ = name;
    return *subcommands_.back().parser;
}

// The pointer leads into options_ and must not be kept across add_option, which may move the
// elements.
const OptionSpec* ArgumentParser::option(std::string_view name) const {
    const auto it = std::find_if(options_.begin(), options_.end(), [&](const auto& s) { return s.name == name; });
    return it == options_.end() ? nullptr : &*it;
}

const ArgumentParser* ArgumentParser::subcommand(std::string_view name) const {
    for (const auto& sub : subcommands_)
        if (sub.name == name) return sub.parser.get();
    return nullptr;
}

std::vector<std::string> ArgumentParser::subcommand_names() const {
    std::vector<std::string> names;
    for (const auto& sub : subcommands_) names.push_back(sub.name);
    return names;
}

ParseError ArgumentParser::error(const std::string& message, UnknownWords unknown) const {
    return {format_usage(), prog_, message, command_, std::move(unknown)};
}

OptionValue ArgumentParser::convert(const OptionSpec& definition, const std::string& text) const {
    OptionValue value;
    switch (definition.kind) {
        case ValueKind::Text: value = text; break;
        // Any text but the empty one is true, "false" and "0" included.
        case ValueKind::TruthFromText: value = !text.empty(); break;
        case ValueKind::WholeNumber:
            if (const auto whole = parse_whole_number(text)) {
                value = *whole;
                break;
            }
            throw error("argument --" + definition.name + ": not a whole number: '" + text + "'");
        case ValueKind::RealNumber:
            if (const auto real = parse_real_number(text)) {
                value = *real;
                break;
            }
            throw error("argument --" + definition.name + ": not a number: '" + text + "'");
        // take_option deals with switches before it converts a value, so this is a mistake in the
        // program, not in the words.
        case ValueKind::Switch: throw std::logic_error("a switch takes no value");
    }
    // Checked after the conversion, so " 7 " matches the whole-number choice 7.
    if (!definition.choices.empty() &&
        std::find(definition.choices.begin(), definition.choices.end(), value) == definition.choices.end()) {
        std::vector<std::string> allowed;
        for (const auto& choice : definition.choices) allowed.push_back(shown(choice));
        throw error("argument --" + definition.name + ": invalid choice " + shown(value) + " (choose from " +
                    joined(allowed, ", ") + ")");
    }
    return value;
}

OptionRecord ArgumentParser::parse(const std::vector<std::string>& args) const {
    OptionRecord record;
    // Every option gets an entry, given or not, so a reader of the record finds each name.
    for (const auto& definition : options_) record[definition.name] = definition.default_value;
    if (!subcommand_dest_.empty()) record[subcommand_dest_] = std::monostate{};

    // Kept apart from the record, where a value given by the user may equal the default.
    std::vector<bool> given(options_.size(), false);
    std::vector<std::string> unrecognized;
    UnknownWords unknown;               // the option tokens among them
    std::optional<std::size_t> chosen;  // index in args of the subcommand word
    bool options_ended = false;
    // Stops at the subcommand word, since all words after it belong to the subcommand's parser.
    for (std::size_t i = 0; i < args.size() && !chosen; ++i) {
        const std::string& token = args[i];
        if (!options_ended && token == "--") {
            // After "--" a word with a leading dash is no longer an option; it is a subcommand
            // word, or unrecognized where there are none.
            options_ended = true;
            continue;
        }
        if (options_ended || !looks_like_option(token)) {
            if (subcommand_dest_.empty()) {
                unrecognized.push_back(token);
            } else {
                chosen = i;
            }
            continue;
        }
        // May move i on by one, when the option takes the next word as its value.
        if (!take_option(args, i, record, given)) {
            unrecognized.push_back(token);
            unknown.options.push_back(token);
        }
    }

    // Reported together and before anything else. With "--unknown x" the x may have been taken for
    // a subcommand, and this error comes before that word is looked up.
    if (!unrecognized.empty())
        throw error("unrecognized arguments: " + joined(unrecognized, " "), std::move(unknown));
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < options_.size(); ++i)
        if (options_[i].required && !given[i]) missing.push_back("--" + options_[i].name);
    if (!missing.empty()) throw error("the following arguments are required: " + joined(missing, ", "));

    // Runs last, so the parent's own faults are reported before the subcommand sees its words.
    // Without a subcommand word there is no error: its entry stays empty.
    if (chosen) parse_subcommand(args, *chosen, record);
    return record;
}

std::optional<std::string> ArgumentParser::matching_name(const std::string& name) const {
    // An exact name wins; otherwise the name must be the prefix of exactly one option.
    if (name == HELP_NAME || option(name) != nullptr) return name;
    // The empty name, as in "--=x", would be a prefix of every option.
    if (name.empty()) return std::nullopt;
    std::vector<std::string> matches;
    // Help takes part in the shortening, so "--he" is ambiguous when an option such as height
    // exists.
    if (std::string_view(HELP_NAME).starts_with(name)) matches.push_back(HELP_NAME);
    for (const auto& definition : options_)
        if (definition.name.starts_with(name)) matches.push_back(definition.name);
    if (matches.empty()) return std::nullopt;
    if (matches.size() > 1) {
        for (auto& match : matches) match = "--" + match;
        throw error("ambiguous option: --" + name + " could match " + joined(matches, ", "));
    }
    return matches.front();
}

// Handles the option at args[i] and returns false, with nothing changed, when the parser does not
// know it. Apart from -h there are no options with a single dash.
bool ArgumentParser::take_option(const std::vector<std::string>& args, std::size_t& i, OptionRecord& record,
                                 std::vector<bool>& given) const {
    const std::string& token = args[i];
    if (token == "-h") throw HelpRequested(format_help());
    if (token.rfind("--", 0) != 0) return false;

    // Only the first "=" divides: "--filter=a=b" gives the name filter and the value "a=b". The
    // position is at least 2, after the dashes.
    const std::size_t eq = token.find('=');
    const std::string name = token.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    std::optional<std::string> inline_value;
    if (eq != std::string::npos) inline_value = token.substr(eq + 1);

    const std::optional<std::string> match = matching_name(name);
    if (!match) return false;
    if (*match == HELP_NAME) {
        if (inline_value) throw error("argument -h/--help: takes no value");
        throw HelpRequested(format_help());
    }

    // matching_name has returned a registered name, so the pointer is not null, and its distance
    // from the first element is the index shared with given.
    const auto index = static_cast<std::size_t>(option(*match) - options_.data());
    const OptionSpec& definition = options_[index];
    given[index] = true;
    if (definition.kind == ValueKind::Switch) {
        if (inline_value)
            throw error("argument --" + definition.name + ": takes no value, got '" + *inline_value + "'");
        record[definition.name] = true;
        return true;
    }
    if (!inline_value) {
        // A following word that looks like an option is not swallowed as the value. "-5" passes as
        // a number, but other values with a leading dash need the form with "=".
        if (i + 1 >= args.size() || looks_like_option(args[i + 1]) || args[i + 1] == "--")
            throw error("argument --" + definition.name + ": expected one value");
        // Moving i here keeps parse from reading the value again as a word of its own.
        inline_value = args[++i];
    }
    // An option given twice keeps its last value.
    record[definition.name] = convert(definition, *inline_value);
    return true;
}

void ArgumentParser::parse_subcommand(const std::vector<std::string>& args, std::size_t chosen,
                                      OptionRecord& record) const {
    const std::string& word = args[chosen];
    const ArgumentParser* sub = subcommand(word);
    if (sub == nullptr) {
        std::vector<std::string> names;
        for (const auto& s : subcommands_) names.push_back("'" + s.name + "'");
        throw error("argument " + subcommand_dest_ + ": invalid choice '" + word + "' (choose from " +
                        joined(names, ", ") + ")",
                    {.command = word});
    }
    // Set before the merge below, so with nested subcommands each level keeps its own entry as
    // long as their names differ.
    record[subcommand_dest_] = word;
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(chosen) + 1, args.end());
    // The subcommand's record holds its defaults too, so for a name both parsers know, its value
    // replaces the parent's even when the user did not give it there.
    for (auto& [name, value] : sub->parse(rest)) record[name] = std::move(value);
}

std::string ArgumentParser::format_usage() const {
    // A usage text set by hand is shown as it is, without wrapping.
    if (!usage_.empty()) return "usage: " + usage_;
    std::vector<std::string> parts{"[-h]"};
    // Square brackets mark what may be left out.
    for (const auto& definition : options_)
        parts.push_back(definition.required ? invocation(definition) : concat({"[", invocation(definition), "]"}));
    if (!subcommands_.empty()) {
        std::vector<std::string> names = subcommand_names();
        parts.push_back(concat({"{", joined(names, ","), "} ..."}));
    }
    const std::string head = "usage: " + prog_;
    const std::string flat = joined(parts, " ");
    if (head.size() + 1 + flat.size() <= HELP_WIDTH) return head + " " + flat;

    // Long usage: options wrapped beside the program name, or below it when the name is long.
    std::vector<std::string> lines;
    std::string line;
    // Further lines start under the first part, one blank after the program name.
    std::size_t indent = head.size() + 1;
    // A head of up to 39 characters keeps the parts beside it; after a longer one they start on
    // the next line, 7 columns in.
    if (indent <= HELP_WIDTH / 2) {
        line = head + " ";
    } else {
        lines.push_back(head);
        indent = std::string_view("usage: ").size();
        line.assign(indent, ' ');
    }
    bool fresh = true;  // no part on this line yet
    for (const auto& part : parts) {
        // A part is never split: one too wide for the line stands on it alone and runs over.
        if (!fresh && line.size() + 1 + part.size() > HELP_WIDTH) {
            lines.push_back(line);
            line.assign(indent, ' ');
            fresh = true;
        }
        if (!fresh) line += ' ';
        line += part;
        fresh = false;
    }
    lines.push_back(line);
    return joined(lines, "\n");
}

std::string ArgumentParser::format_help() const {
    std::string out = format_usage() + "\n";
    if (!subcommands_.empty()) {
        out += "\npositional arguments:\n";
        append_entry(out, 2, concat({"{", joined(subcommand_names(), ","), "}"}), subcommand_help_);
        for (const auto& sub : subcommands_) append_entry(out, 4, sub.name, sub.help);
    }
    // Present from the start, because -h belongs to it even when no option does. The other groups
    // follow in the order in which their first options were added.
    std::vector<std::string> groups{"options"};
    for (const auto& definition : options_)
        if (std::find(groups.begin(), groups.end(), definition.group) == groups.end())
            groups.push_back(definition.group);
    for (const auto& group : groups) {
        out += "\n" + group + ":\n";
        if (group == "options") append_entry(out, 2, "-h, --help", "show this help text and exit");
        for (const auto& definition : options_)
            if (definition.group == group) append_entry(out, 2, invocation(definition), definition.help);
    }
    return out;
}

}  // namespace vorlane
