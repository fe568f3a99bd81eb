/*
 * Turns CSV text into a CsvTable and back. parse_csv makes one pass over the text, gathering
 * characters into a field, fields into a row and rows into the table, while it counts lines for
 * row numbers and error messages. read_csv adds the file access, the header split and the file's
 * name in parse errors. In the other direction write_csv hands the text built by csv_text to an
 * atomic file write.
 */
#include "base/csv.hpp"

#include <algorithm>
#include <stdexcept>

#include "base/file_io.hpp"

namespace vorlane {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// An empty line parses as one empty field, so a blank row is a single field of nothing but spaces
// and tabs; a row with a delimiter has two fields or more and is never blank.
bool is_blank(const CsvRow& row) {
    return row.fields.size() == 1 && row.fields[0].find_first_not_of(" \t") == std::string::npos;
}

bool needs_quotes(const std::string& field, char delimiter) {
    return field.find_first_of(std::string{delimiter, '"', '\r', '\n'}) != std::string::npos;
}

// Inner quotes are doubled: a"b is written as "a""b".
void append_field(std::string& out, const std::string& field, char delimiter) {
    if (!needs_quotes(field, delimiter)) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void append_row(std::string& out, const CsvRow& row, char delimiter) {
    // A row of one empty field is written as "" so that it does not read back as a blank line.
    if (row.fields.size() == 1 && row.fields[0].empty()) {
        out += "\"\"\r\n";
        return;
    }
    for (size_t i = 0; i < row.fields.size(); ++i) {
        if (i > 0) out += delimiter;
        append_field(out, row.fields[i], delimiter);
    }
    out += "\r\n";
}

}  // namespace

std::size_t CsvTable::widest_row() const {
    std::size_t widest = 0;
    for (const CsvRow& row : rows) widest = std::max(widest, row.fields.size());
    return widest;
}

char csv_delimiter(const std::string& option) {
    // The option holds two characters here, a backslash and a t, so it must be matched before the
    // one-character check rejects it.
    if (option == "\\t") return '\t';
    if (option.size() != 1 || option[0] == '"' || option[0] == '\r' || option[0] == '\n')
        throw std::invalid_argument(
            "Error, the csv delimiter must be one character other than a double quote or "
            "a line end, not \"" +
            option + "\".");
    return option[0];
}

CsvTable parse_csv(std::string_view text, char delimiter) {
    CsvTable table;
    if (text.starts_with(BYTE_ORDER_MARK)) {
        text.remove_prefix(BYTE_ORDER_MARK.size());
        table.byte_order_mark = true;
    }
    std::size_t line = 1;
    std::size_t i = 0;
    CsvRow row;
    std::string field;
    // Goes true at a row's first character and false at its line end, so a line end that closes
    // the text does not open one more row.
    bool in_row = false;
    bool field_started = false;  // the field has taken a character or an opening quote
    bool row_quoted = false;     // a quoted field makes the row count even when it is empty
    const auto end_field = [&] {
        row.fields.push_back(std::move(field));
        field.clear();
        field_started = false;
    };
    const auto end_row = [&] {
        end_field();
        // A dropped blank line has still been counted, so the rows after it keep their true line
        // numbers.
        if (row_quoted || !is_blank(row)) table.rows.push_back(std::move(row));
        row = CsvRow();
        in_row = false;
    };
    const auto is_line_end = [&](std::size_t at) { return text[at] == '\r' || text[at] == '\n'; };
    // Steps over one line end (CRLF, LF or CR) at i, counting the line.
    const auto skip_line_end = [&] {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        ++i;
        ++line;
    };
    while (i < text.size()) {
        if (!in_row) {
            in_row = true;
            row_quoted = false;
            row.line = line;
        }
        const char c = text[i];
        if (is_line_end(i)) {
            skip_line_end();
            end_row();
        } else if (c == delimiter) {
            end_field();
            ++i;
        } else if (c == '"' && !field_started) {
            // A quoted field runs to the closing quote; a doubled quote stands for one. Text after the
            // closing quote up to the delimiter is kept, as spreadsheets do.
            const std::size_t opened_on = line;
            // Stays set after the closing quote, so text that follows joins the field and a
            // further quote is an ordinary character: "a"b"c reads as ab"c.
            field_started = true;
            row_quoted = true;
            for (++i;; ++i) {
                if (i >= text.size())
                    throw std::invalid_argument("the quoted field that starts on line " +
                                                std::to_string(opened_on) + " is never closed");
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += text[++i];
                        continue;
                    }
                    ++i;
                    break;
                }
                // In a CRLF pair the CR is passed over and the LF counted, so the pair adds one
                // line; a lone CR counts by itself.
                if (text[i] == '\n' || (text[i] == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'))) ++line;
                field += text[i];
            }
        } else {
            field += c;
            field_started = true;
            ++i;
        }
    }
    // The last row may lack a line end. Text ending in a delimiter still gets its final empty
    // field here: "a," gives two fields.
    if (in_row) end_row();
    return table;
}

CsvTable read_csv(const std::string& csv_path, char delimiter, bool header) {
    CsvTable table;
    try {
        // The fields are copies, so the table does not depend on the file's text, which is gone
        // after this statement.
        table = parse_csv(read_file(csv_path), delimiter);
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error("Error, csv file " + csv_path + " cannot be read: " + error.what() + ".");
    }
    // A file without rows leaves the header unset, even when one was asked for.
    if (header && !table.rows.empty()) {
        table.header = std::move(table.rows.front());
        table.rows.erase(table.rows.begin());
    }
    return table;
}

std::string csv_text(const CsvTable& table, char delimiter) {
    std::string out;
    if (table.byte_order_mark) out += BYTE_ORDER_MARK;
    if (table.header) append_row(out, *table.header, delimiter);
    for (const CsvRow& row : table.rows) append_row(out, row, delimiter);
    return out;
}

void write_csv(const std::string& csv_path, const CsvTable& table, char delimiter) {
    write_file_atomically(csv_path, csv_text(table, delimiter));
}

}  // namespace vorlane
