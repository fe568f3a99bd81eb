/*
 * Replays program output on a growing list of lines with a cursor (row and column) and returns
 * what is left visible, so that tests can check output that redraws itself. Ordinary characters
 * overwrite the cell under the cursor; control characters and escape sequences move it or erase
 * from it onwards.
 */
#include "support/terminal_screen.hpp"

#include <cctype>
#include <stdexcept>

namespace vorlane::test {

std::vector<std::string> terminal_screen(std::string_view raw) {
    std::vector<std::string> lines(1);
    size_t row = 0;
    size_t column = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            // The column stays as it is: after "ab\n" the next character lands in column 2 of the
            // new line, unless a "\r" comes too.
            if (++row == lines.size()) lines.emplace_back();
        } else if (c == '\033') {
            if (i + 1 >= raw.size() || raw[i + 1] != '[') throw std::runtime_error("unknown escape sequence");
            size_t end = i + 2;
            while (end < raw.size() && std::isdigit(static_cast<unsigned char>(raw[end]))) ++end;
            if (end == raw.size()) throw std::runtime_error("cut escape sequence");
            const std::string digits(raw.substr(i + 2, end - i - 2));
            // A sequence without a number counts as 1, so ESC[A moves up one row.
            const size_t count = digits.empty() ? 1 : std::stoul(digits);
            std::string& line = lines[row];
            switch (raw[end]) {
                case 'A': row = count > row ? 0 : row - count; break;
                case 'K':
                    if (line.size() > column) line.resize(column);
                    break;
                case 'J':
                    if (line.size() > column) line.resize(column);
                    for (size_t below = row + 1; below < lines.size(); ++below) lines[below].clear();
                    break;
                default:
                    throw std::runtime_error("unknown escape sequence " + std::string(raw.substr(i, end - i + 1)));
            }
            // The loop's own ++i then steps past the final letter.
            i = end;
        } else {
            std::string& line = lines[row];
            // After a line feed or a move up the cursor may stand beyond the line's text; the gap
            // is filled with spaces.
            if (line.size() < column) line.resize(column, ' ');
            if (column < line.size())
                line[column] = c;
            else
                line += c;
            ++column;
        }
    }
    // Lines cleared below the last one written are not part of what was shown.
    while (lines.size() > 1 && lines.back().empty() && lines.size() - 1 > row) lines.pop_back();
    return lines;
}

}  // namespace vorlane::test
