/*
 * Exercises the CSV code in both directions: parse_csv and csv_text on text in memory, read_csv on
 * files in a temporary folder, and csv_delimiter on the delimiter as a user gives it. Tables are
 * mostly compared through fields_of, which keeps just the fields of the rows, so line numbers, the
 * separate header and the byte order mark are checked on their own where they matter. parse_csv
 * leaves a header line among the rows, while read_csv sets it apart when its last argument is
 * true.
 */
#include "base/csv.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using Fields = std::vector<std::vector<std::string>>;

Fields fields_of(const CsvTable& table) {
    Fields out;
    for (const CsvRow& row : table.rows) out.push_back(row.fields);
    return out;
}

// A line that is empty or holds only blanks gives no row, but a line with just a pair of quotes
// gives a row of one empty field. Blanks in front of a field's text are kept, as in " a".
TEST(CsvTest, ReadsFieldsAsSpreadsheetsWriteThem) {
    const struct {
        const char* name;
        std::string text;
        char delimiter;
        Fields rows;
    } cases[] = {
        {"plain LF", "a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}},
        {"CRLF, no final line end", "a,b\r\n1,2", ',', {{"a", "b"}, {"1", "2"}}},
        {"old Mac CR", "a,b\r1,2\r", ',', {{"a", "b"}, {"1", "2"}}},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "a,b\n",
         ',',
         {{"a", "b"}}},
        {"delimiter, quotes and line end inside quotes",
         "\"x,y\",\"say \"\"hi\"\"\",\"two\nlines\"\n",
         ',',
         {{"x,y", "say \"hi\"", "two\nlines"}}},
        {"blank lines anywhere", "\n a,b\n\n\r\n1,2\n  \n\n", ',', {{" a", "b"}, {"1", "2"}}},
        {"empty fields kept", ",,\n\"\"\n", ',', {{"", "", ""}, {""}}},
        {"quote inside an unquoted field is text", "a\"b,c\n", ',', {{"a\"b", "c"}}},
        {"text after a closing quote is kept", "\"ab\"c,d\n", ',', {{"abc", "d"}}},
        {"other delimiter", "a;b,c\n", ';', {{"a", "b,c"}}},
        {"ragged rows keep their fields", "a,b,c\n1\n", ',', {{"a", "b", "c"}, {"1"}}},
        {"empty file", "", ',', {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fields_of(parse_csv(c.text, c.delimiter)), c.rows);
    }
}

TEST(CsvTest, RowsKnowTheLineTheyStartOn) {
    const CsvTable table = parse_csv("h\r\n\r\n\"multi\nline\",x\nlast\n", ',');
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[0].line, 1u);
    EXPECT_EQ(table.rows[1].line, 3u);
    EXPECT_EQ(table.rows[2].line, 5u);
}

TEST(CsvTest, UnclosedQuoteIsAnErrorNamingItsLine) {
    try {
        parse_csv("a,b\n1,\"2\n3,4\n", ',');
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "the quoted field that starts on line 2 is never closed");
    }
}

TEST(CsvTest, DelimiterIsOneCharacterOrATypedTab) {
    EXPECT_EQ(csv_delimiter(","), ',');
    // Here the argument is two characters, a backslash and a "t"; the next check passes a real
    // tab.
    EXPECT_EQ(csv_delimiter("\\t"), '\t');
    EXPECT_EQ(csv_delimiter("\t"), '\t');
    // A double quote is turned down although it is one character, since it already marks quoted
    // fields.
    for (const char* bad : {"", ";;", "\""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(csv_delimiter(bad), std::invalid_argument);
    }
}

TEST(CsvTest, WritesQuotesOnlyWhereNeededAndReadsBackTheSameTable) {
    CsvTable table;
    table.byte_order_mark = true;
    table.header = CsvRow{{"name", "time"}, 1};
    table.rows = {CsvRow{{"a;b", "say \"hi\""}, 2}, CsvRow{{"two\nlines", "x"}, 3}, CsvRow{{""}, 5},
                  CsvRow{{"1", "2", "3"}, 6}};
    const std::string text = csv_text(table, ';');
    // Rows end with CRLF, while the line end inside a quoted field stays a bare LF.
    EXPECT_EQ(text,
              "\xEF\xBB\xBF"
              "name;time\r\n\"a;b\";\"say \"\"hi\"\"\"\r\n\"two\nlines\";x\r\n\"\"\r\n1;2;3\r\n");
    CsvTable again = parse_csv(text, ';');
    EXPECT_TRUE(again.byte_order_mark);
    // The header comes back as the first row, so it leads the expected fields.
    Fields expected = {{"name", "time"}};
    for (const CsvRow& row : table.rows) expected.push_back(row.fields);
    EXPECT_EQ(fields_of(again), expected);
}

TEST(CsvTest, ReadsAFileWithItsHeaderApartAndNamesAFileItCannotRead) {
    test::TempDir dir;
    test::write_text_file(dir / "data.csv", "name,time\nimg.jpg,1\n");
    const CsvTable table = read_csv(dir / "data.csv", ',', true);
    ASSERT_TRUE(table.header);
    EXPECT_EQ(table.header->fields, (std::vector<std::string>{"name", "time"}));
    EXPECT_EQ(fields_of(table), (Fields{{"img.jpg", "1"}}));
    EXPECT_EQ(fields_of(read_csv(dir / "data.csv", ',', false)).size(), 2u);

    test::write_text_file(dir / "open.csv", "\"a\n");
    try {
        read_csv(dir / "open.csv", ',', false);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // std::invalid_argument is not a std::runtime_error, so this handler is reached only if
        // read_csv turns the parser's error into one that names the file.
        EXPECT_EQ(std::string(error.what()), "Error, csv file " + (dir / "open.csv") +
                                                 " cannot be read: the quoted field that starts on line 1 is "
                                                 "never closed.");
    }
    EXPECT_THROW(read_csv(dir / "missing.csv", ',', false), std::runtime_error);
}

}  // namespace
}  // namespace vorlane
