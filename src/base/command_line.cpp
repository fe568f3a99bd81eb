/*
 * Keeps the run's arguments in one function-local list, which set_run_arguments replaces and
 * run_arguments hands out by reference. command_line writes arguments back as shell text: the
 * program's name, then each argument as shell_word gives it.
 */
#include "base/command_line.hpp"

#include <utility>

#include "base/text.hpp"

namespace vorlane {
namespace {

std::vector<std::string>& stored_arguments() {
    static std::vector<std::string> args;
    return args;
}

bool plain_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) ||
           std::string_view("_-+=.,/:@%").find(c) != std::string_view::npos;
}

}  // namespace

void set_run_arguments(std::vector<std::string> args) { stored_arguments() = std::move(args); }

const std::vector<std::string>& run_arguments() { return stored_arguments(); }

std::string shell_word(std::string_view word) {
    // An empty word is not plain: it comes out as '', since a bare nothing would vanish from the
    // command line.
    bool plain = !word.empty();
    for (const char c : word) plain = plain && plain_character(c);
    if (plain) return std::string(word);
    // Inside single quotes nothing is special but the quote itself, which is closed, escaped and reopened.
    std::string out = "'";
    // For example, it's becomes 'it'\''s'.
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string command_line(const std::vector<std::string>& args) {
    std::string out = PROGRAM_NAME;
    for (const std::string& arg : args) out += " " + shell_word(arg);
    return out;
}

}  // namespace vorlane
