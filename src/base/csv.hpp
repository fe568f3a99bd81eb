#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// One row of a CSV file: its fields, unquoted, and the line of the file it starts on (from 1).
struct CsvRow {
    std::vector<std::string> fields;
    std::size_t line = 0;
};

// A CSV file as users write it. Rows keep all their fields, however many each has.
struct CsvTable {
    std::optional<CsvRow> header;  // the first row, when the file is said to have one
    std::vector<CsvRow> rows;
    bool byte_order_mark = false;  // the file started with a UTF-8 byte order mark

    // The number of fields of the longest row.
    std::size_t widest_row() const;
};

// The delimiter named by an option text: one character, or "\t" (as typed) for a tab. Throws
// std::invalid_argument otherwise.
char csv_delimiter(const std::string& option);

// Reads CSV text: fields may be enclosed in double quotes, with the delimiter, line ends and doubled
// quotes inside; lines end with CRLF, LF or CR; a leading UTF-8 byte order mark is dropped; blank lines
// are no rows. Throws std::invalid_argument naming the line when a quoted field is never closed.
CsvTable parse_csv(std::string_view text, char delimiter);

// Reads a CSV file; with `header` its first row is kept apart. Throws std::runtime_error naming the file.
CsvTable read_csv(const std::string& csv_path, char delimiter, bool header);

// The CSV text of the header (if any) and the rows: fields quoted only when they must be, rows ending
// with CRLF, after a byte order mark when the table had one.
std::string csv_text(const CsvTable& table, char delimiter);

// Writes the table to csv_path through a temporary file beside it, so the old file stays whole on failure.
void write_csv(const std::string& csv_path, const CsvTable& table, char delimiter);

}  // namespace vorlane
