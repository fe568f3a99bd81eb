/*
 * Exercises ArgumentParser from registration through parsing to its help and error texts. Most
 * tests share one sample parser: tokens go in, and either an OptionRecord comes out or a
 * ParseError is turned into its report and searched for a message. Requests for help leave by an
 * exception of their own, HelpRequested, which carries the help text. Tests of subcommands,
 * required options, help layout and registration mistakes build small parsers for themselves.
 */
#include "commands/arg_parser.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

namespace vorlane {
namespace {

// A small parser with one option of every kind, two options sharing a prefix and one a prefix of another.
ArgumentParser sample_parser() {
    // The options are registered in a fixed order, and error texts that list several of them are
    // expected to follow it.
    ArgumentParser parser("prog");
    parser.add_option({.name = "verbose", .kind = ValueKind::Switch, .help = "talk"});
    // Being required, this one has to appear in each command line that is meant to parse.
    parser.add_option({.name = "path", .required = true, .help = "where"});
    parser.add_option({.name = "count", .kind = ValueKind::WholeNumber, .default_value = std::int64_t{3}});
    parser.add_option({.name = "angle", .kind = ValueKind::RealNumber, .default_value = std::int64_t{5}});
    // No default here, so a run that does not give it holds the empty value.
    parser.add_option({.name = "turn",
                       .kind = ValueKind::WholeNumber,
                       .choices = {std::int64_t{0}, std::int64_t{90}, std::int64_t{180}}});
    parser.add_option({.name = "source",
                       .default_value = std::string("exif"),
                       .choices = {std::string("exif"), std::string("gpx")}});
    // Text is true when it is not empty, whatever it says: "False" and "0" both give true, and
    // only "" gives false.
    parser.add_option({.name = "dry", .kind = ValueKind::TruthFromText, .default_value = false});
    parser.add_option({.name = "user"});
    parser.add_option({.name = "user_name"});
    parser.add_option({.name = "user_email"});
    return parser;
}

// Puts the required --path in front, so that a test lists only the arguments it is about. A test
// may still give --path again, since a later value replaces an earlier one.
OptionRecord parse(const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--path", "p"};
    args.insert(args.end(), extra.begin(), extra.end());
    return sample_parser().parse(args);
}

// Returns the full report, usage line included. When parsing succeeds the text "no error" comes
// back instead, which contains none of the expected messages, so the calling test fails and shows
// it.
std::string parse_error(const ArgumentParser& parser, const std::vector<std::string>& args) {
    try {
        parser.parse(args);
    } catch (const ParseError& error) {
        return error.report();
    }
    return "no error";
}

TEST(ArgumentParserTest, FillsEveryOptionWithItsDefault) {
    const OptionRecord record = parse({});
    // One entry for each of the ten options registered, whether or not it was given; the built-in
    // help adds none.
    EXPECT_EQ(record.size(), 10u);
    EXPECT_EQ(record.at("verbose"), OptionValue{false});
    EXPECT_EQ(record.at("path"), OptionValue{std::string("p")});
    EXPECT_EQ(record.at("count"), OptionValue{std::int64_t{3}});
    EXPECT_EQ(record.at("angle"), OptionValue{std::int64_t{5}});  // a whole default of a real option stays whole
    // The key is there with an empty value; at() would throw if it were left out.
    EXPECT_EQ(record.at("turn"), OptionValue{});
    EXPECT_EQ(record.at("source"), OptionValue{std::string("exif")});
    EXPECT_EQ(record.at("dry"), OptionValue{false});
}

TEST(ArgumentParserTest, ConvertsValuesAsRead) {
    // Negative numbers such as -4, -90 and -.5 start with a dash but are still taken as the value
    // of the option before them. The expected type matters as much as the number: "2" for a real
    // option must give 2.0, not a whole 2.
    const struct {
        std::vector<std::string> args;
        const char* option;
        OptionValue expected;
    } cases[] = {
        {{"--count", "270"}, "count", std::int64_t{270}},
        {{"--count", "+7"}, "count", std::int64_t{7}},
        {{"--count", " 12 "}, "count", std::int64_t{12}},
        {{"--count", "-4"}, "count", std::int64_t{-4}},
        {{"--angle", "2"}, "angle", 2.0},  // typed by the user: a real number
        {{"--angle", "-90"}, "angle", -90.0},
        {{"--angle", "-.5"}, "angle", -0.5},
        {{"--angle", "1e-3"}, "angle", 0.001},
        {{"--angle=-1E2"}, "angle", -100.0},
        {{"--turn", "090"}, "turn", std::int64_t{90}},  // compared after conversion
        {{"--source", "gpx"}, "source", std::string("gpx")},
        {{"--dry", "False"}, "dry", true},
        {{"--dry", "0"}, "dry", true},
        {{"--dry", "no"}, "dry", true},
        {{"--dry", ""}, "dry", false},
        {{"--dry="}, "dry", false},
    };
    for (const auto& c : cases) {
        std::ostringstream trace;
        // A failure then shows the arguments of its row.
        for (const auto& a : c.args) trace << a << ' ';
        SCOPED_TRACE(trace.str());
        EXPECT_EQ(parse(c.args).at(c.option), c.expected);
    }
}

TEST(ArgumentParserTest, RejectsValuesThatDoNotConvertOrAreNoChoice) {
    // Messages may be given in part, as they are searched for within the report. "90.0" for --turn
    // fails as a number before the choices are looked at, while "45" converts and then fails as a
    // choice. "-x" is not a number, so it counts as an option and leaves --path without a value.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--count", "90.0"}, "argument --count: not a whole number: '90.0'"},
        {{"--count", "1e3"}, "argument --count: not a whole number: '1e3'"},
        {{"--count", "99999999999999999999"}, "argument --count: not a whole number"},
        {{"--count", "+-1"}, "argument --count: not a whole number"},
        {{"--angle", "abc"}, "argument --angle: not a number: 'abc'"},
        {{"--angle", "nan"}, "argument --angle: not a number: 'nan'"},
        {{"--angle", ""}, "argument --angle: not a number: ''"},
        {{"--turn", "45"}, "argument --turn: invalid choice 45 (choose from 0, 90, 180)"},
        {{"--turn", "90.0"}, "argument --turn: not a whole number"},
        {{"--source", "GPX"}, "argument --source: invalid choice 'GPX' (choose from 'exif', 'gpx')"},
        {{"--verbose=yes"}, "argument --verbose: takes no value"},
        {{"--path"}, "argument --path: expected one value"},
        {{"--path", "--verbose"}, "argument --path: expected one value"},
        {{"--path", "-x"}, "argument --path: expected one value"},
    };
    const ArgumentParser parser = sample_parser();
    for (const auto& c : cases) {
        // Some rows have a single token, so the second is read only if it exists.
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        // With --path already satisfied, the error must come from the row itself and not from a
        // missing required option.
        std::vector<std::string> args{"--path", "p"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string report = parse_error(parser, args);
        EXPECT_NE(report.find(std::string("prog: error: ") + c.message), std::string::npos) << report;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the report begins with the usage line.
        EXPECT_EQ(report.rfind("usage: prog ", 0), 0u) << report;
    }
}

TEST(ArgumentParserTest, AcceptsUniquePrefixesAndRejectsAmbiguousOnes) {
    EXPECT_EQ(parse({"--verb"}).at("verbose"), OptionValue{true});
    // One letter is enough here, as count is the only option that begins with it.
    EXPECT_EQ(parse({"--c", "8"}).at("count"), OptionValue{std::int64_t{8}});
    EXPECT_EQ(parse({"--user_n=bob"}).at("user_name"), OptionValue{std::string("bob")});
    // An exact name wins over the longer names it is a prefix of.
    const OptionRecord exact = parse({"--user", "ann"});
    EXPECT_EQ(exact.at("user"), OptionValue{std::string("ann")});
    EXPECT_EQ(exact.at("user_name"), OptionValue{});

    // The underscore rules out --user itself, which is shorter than what was typed; the two longer
    // names both remain.
    const std::string report = parse_error(sample_parser(), {"--path", "p", "--user_", "x"});
    EXPECT_NE(report.find("prog: error: ambiguous option: --user_ could match --user_name, --user_email"),
              std::string::npos)
        << report;
}

TEST(ArgumentParserTest, LastValueWinsAndASwitchStaysOn) {
    // The helper has already given --path p, so q is the second value for that option and replaces
    // it.
    const OptionRecord record = parse({"--count", "1", "--verbose", "--count=2", "--verbose", "--path", "q"});
    EXPECT_EQ(record.at("count"), OptionValue{std::int64_t{2}});
    EXPECT_EQ(record.at("verbose"), OptionValue{true});
    EXPECT_EQ(record.at("path"), OptionValue{std::string("q")});
}

TEST(ArgumentParserTest, ReportsAllMissingRequiredOptionsAfterReadingEverything) {
    ArgumentParser parser("prog");
    parser.add_option({.name = "a", .required = true});
    parser.add_option({.name = "b", .kind = ValueKind::WholeNumber, .required = true});
    parser.add_option({.name = "c", .required = true});
    // Only --b is given, so the report must name --a and --c together, in the order they were
    // registered.
    const std::string report = parse_error(parser, {"--b", "1"});
    EXPECT_NE(report.find("prog: error: the following arguments are required: --a, --c\n"), std::string::npos)
        << report;
    // A bad value met on the way is reported as it is read.
    EXPECT_NE(parse_error(parser, {"--b", "x"}).find("not a whole number"), std::string::npos);
}

TEST(ArgumentParserTest, ReportsUnrecognizedArgumentsTogether) {
    // The parser cannot know whether --nope takes a value, so x is listed as a stray of its own.
    // All strays are kept in the order of the command line.
    const std::string report = parse_error(sample_parser(), {"--path", "p", "--nope", "x", "-q", "stray"});
    EXPECT_NE(report.find("prog: error: unrecognized arguments: --nope x -q stray\n"), std::string::npos)
        << report;
}

TEST(ArgumentParserTest, DoubleDashEndsTheOptions) {
    // After "--" every token is a value, even one that looks like an option.
    EXPECT_NE(parse_error(sample_parser(), {"--path", "p", "--", "--verbose"})
                  .find("prog: error: unrecognized arguments: --verbose\n"),
              std::string::npos);
    // An option's value cannot be "--".
    EXPECT_NE(parse_error(sample_parser(), {"--path", "--"}).find("argument --path: expected one value"),
              std::string::npos);

    // The sample parser has no subcommands, so the rest of the test needs a parser that does.
    ArgumentParser parser("prog");
    parser.add_option({.name = "verbose", .kind = ValueKind::Switch});
    parser.add_subcommands("tool", "tools");
    parser.add_subcommand("run", "runs").add_option({.name = "fast", .kind = ValueKind::Switch});
    // The subcommand word may follow "--"; what comes after it is the subcommand's own.
    const OptionRecord record = parser.parse({"--verbose", "--", "run", "--fast"});
    EXPECT_EQ(record.at("tool"), OptionValue{std::string("run")});
    EXPECT_EQ(record.at("verbose"), OptionValue{true});
    EXPECT_EQ(record.at("fast"), OptionValue{true});
    // After "--" the token stands where the subcommand word belongs, so it is checked as a choice
    // of tool and not looked up as an option.
    EXPECT_NE(parse_error(parser, {"--", "--fast"}).find("invalid choice '--fast'"), std::string::npos);
}

TEST(ArgumentParserTest, HelpStopsParsingAndShowsTheParserItStandsIn) {
    const ArgumentParser parser = sample_parser();
    // None of these rows gives the required --path, and the last has a count that would not
    // convert. Help is still what comes out, because it is raised as soon as its option is read.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"--help"}, {"--he", "--count", "x"}}) {
        SCOPED_TRACE(args.front());
        try {
            parser.parse(args);
            ADD_FAILURE() << "no help";
        } catch (const HelpRequested& help) {
            EXPECT_EQ(help.text(), parser.format_help());
        }
    }
}

TEST(ArgumentParserTest, HandsEverythingAfterTheSubcommandToItsParser) {
    // The first text stands before "error:" in this parser's messages and the second in its usage
    // line. A subcommand's parser builds both from the second text and its own word, here "main
    // usage text run".
    ArgumentParser main_parser("Main", "main usage text");
    main_parser.add_option({.name = "level", .kind = ValueKind::Switch});
    main_parser.add_option({.name = "top_only", .kind = ValueKind::Switch});
    main_parser.add_subcommands("tool", "pick one");
    // A reference to the parser kept inside main_parser, so the options added through it count
    // when main_parser parses.
    ArgumentParser& run = main_parser.add_subcommand("run", "runs");
    // The same name as an option of the main parser is allowed, as each parser checks only its own
    // names for duplicates.
    run.add_option({.name = "level", .kind = ValueKind::Switch});
    run.add_option({.name = "speed", .kind = ValueKind::RealNumber, .default_value = 1.5});
    main_parser.add_subcommand("walk", "walks");

    // Leaving the subcommand out is no error; the entry is there and empty.
    EXPECT_EQ(main_parser.parse({}).at("tool"), OptionValue{});
    // --top is completed to top_only by the main parser, and everything after run is read by the
    // other one, where --level is its own option.
    const OptionRecord record = main_parser.parse({"--top", "run", "--speed", "-2", "--level"});
    EXPECT_EQ(record.at("tool"), OptionValue{std::string("run")});
    EXPECT_EQ(record.at("top_only"), OptionValue{true});
    EXPECT_EQ(record.at("speed"), OptionValue{-2.0});
    EXPECT_EQ(record.at("level"), OptionValue{true});
    // A subcommand that was not chosen adds nothing to the record, not even its defaults: speed
    // would otherwise be 1.5.
    EXPECT_EQ(main_parser.parse({"walk"}).count("speed"), 0u);

    // Errors carry the prefix of the parser that found them.
    EXPECT_EQ(parse_error(main_parser, {"jog"}),
              "usage: main usage text\nMain: error: argument tool: invalid choice 'jog' (choose from 'run', "
              "'walk')\n");
    // --top_only is known only to the main parser, and once run has been read the main parser no
    // longer gets a say.
    const std::string sub_error = parse_error(main_parser, {"run", "--top_only"});
    EXPECT_EQ(sub_error.rfind("usage: main usage text run [-h] [--level] [--speed SPEED]\n", 0), 0u) << sub_error;
    EXPECT_NE(sub_error.find("\nmain usage text run: error: unrecognized arguments: --top_only\n"),
              std::string::npos)
        << sub_error;

    try {
        main_parser.parse({"run", "-h"});
        ADD_FAILURE() << "no help";
    } catch (const HelpRequested& help) {
        // The help is that of the parser that met -h, not the main one's.
        EXPECT_EQ(help.text(), main_parser.subcommand("run")->format_help());
    }
}

TEST(ArgumentParserTest, HelpListsGroupsInOrderWithinEightyColumns) {
    ArgumentParser parser("a rather long program name that pushes the usage options below it");
    parser.add_option({.name = "common", .kind = ValueKind::Switch, .help = "first"});
    parser.start_group("basic options");
    parser.add_option({.name = "long_named_option_with_a_value",
                       .required = true,
                       .help = "A help text long enough to need more than one line in a help screen of eighty "
                               "columns, so it wraps."});
    parser.start_group("advanced options");
    parser.add_option({.name = "mode", .kind = ValueKind::Text, .choices = {std::string("a"), std::string("b")}});
    const std::string help = parser.format_help();

    // Gives the position where a text first stands in the help, so comparing two positions
    // compares their order on the screen.
    const auto at = [&](const char* text) { return help.find(text); };
    EXPECT_LT(at("\noptions:\n  -h, --help"), at("  --common              first\n"));
    EXPECT_LT(at("  --common"), at("\nbasic options:\n  --long_named_option_with_a_value"));
    EXPECT_LT(at("\nbasic options:"), at("\nadvanced options:\n  --mode {a,b}\n"));
    EXPECT_NE(at("--long_named_option_with_a_value LONG_NAMED_OPTION_WITH_A_VALUE"), std::string::npos);
    EXPECT_NE(at("[--mode {a,b}]"), std::string::npos);
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // Only the line with the name is let off; the usage lines that continue below it are still
        // measured.
        if (line.rfind("usage: ", 0) == 0) continue;  // the program name itself may be long
        EXPECT_LE(line.size(), 80u) << line;
    }
}

// Mistakes in registration throw std::logic_error from add_option itself, before anything is
// parsed. The name help is already taken by the built-in option, and a choice must have the type
// its option converts to: the text "1" is no choice for a whole number.
TEST(ArgumentParserTest, RejectsAnOptionRegisteredTwice) {
    ArgumentParser parser("prog");
    parser.add_option({.name = "x"});
    EXPECT_THROW(parser.add_option({.name = "x", .kind = ValueKind::Switch}), std::logic_error);
    EXPECT_THROW(parser.add_option({.name = "help", .kind = ValueKind::Switch}), std::logic_error);
    EXPECT_THROW(parser.add_option({.name = "y", .kind = ValueKind::WholeNumber, .choices = {std::string("1")}}),
                 std::logic_error);
}

}  // namespace
}  // namespace vorlane
