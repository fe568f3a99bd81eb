/*
 * Checks how text cells of a CSV file become times, positions and typed meta data, and how a photo
 * finds its row. Most tests run tables of inputs, and an input that has to fail is held to the
 * complete wording of its exception. Column indexes in the parsed structures count from 0, while
 * column numbers typed by the user or shown in messages count from 1. The row parser brings the
 * pieces together: its timestamp errors have the wording of format_time, with the line, column and
 * file name in front. The tests share no state.
 */
#include "steps/csv_data.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/stdout_capture.hpp"

namespace vorlane {
namespace {

// With utc set the text is read as a number and the format plays no part, so an empty one will do.
// The size alone decides the unit: 10000000000 taken as milliseconds is 10000000 s, or 115 days
// and 17:46:40 after the start of 1970, hence 26 April. Blanks around a number are ignored, and a
// format ending in .%f also accepts a time without a fraction.
TEST(CsvDataTest, CellTimesFromEpochNumbersAndFormats) {
    const struct {
        const char* text;
        bool utc;
        const char* format;
        DateTime time;
    } cases[] = {
        {"1600000000", true, "", DateTime(2020, 9, 13, 12, 26, 40)},
        {"1600000000123", true, "", DateTime(2020, 9, 13, 12, 26, 40, 123000)},
        {"1600000000.5", true, "", DateTime(2020, 9, 13, 12, 26, 40, 500000)},
        {" 9999999999 ", true, "", DateTime(2286, 11, 20, 17, 46, 39)},  // the last value read as seconds
        {"10000000000", true, "", DateTime(1970, 4, 26, 17, 46, 40)},    // the first read as milliseconds
        {"2020:05:01 10:00:00.250", false, "%Y:%m:%d %H:%M:%S.%f", DateTime(2020, 5, 1, 10, 0, 0, 250000)},
        {"2020:05:01 10:00:00", false, "%Y:%m:%d %H:%M:%S.%f", DateTime(2020, 5, 1, 10, 0, 0)},
        {"2020-05-01T10:00:00Z", false, "%Y-%m-%dT%H:%M:%SZ", DateTime(2020, 5, 1, 10, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_time(c.text, c.utc, c.format), c.time);
    }
    // The whole text has to be a number, so the leading 16 of "16e" does not count, and "nan" is
    // refused although common parsers accept it as a double. 1e300 is a proper number that no date
    // can hold, so it gets a message of its own.
    const struct {
        const char* text;
        bool utc;
        const char* message;
    } bad[] = {
        {"16e", true, "\"16e\" is not a number of seconds or milliseconds since 1970"},
        {"nan", true, "\"nan\" is not a number of seconds or milliseconds since 1970"},
        {"1e300", true, "epoch time \"1e300\" is out of range"},
        {"2020-05-01 10:00:00", false,
         "\"2020-05-01 10:00:00\" does not match the time format %Y:%m:%d %H:%M:%S.%f"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        // Only std::invalid_argument is caught; an exception of another type leaves the test body
        // and fails it.
        try {
            format_time(c.text, c.utc, "%Y:%m:%d %H:%M:%S.%f");
            // Reached only if nothing was thrown; without this line a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(CsvDataTest, MetaDataSpecificationIsCheckedWhole) {
    // All three options absent means that no meta data is wanted, which gives an empty result and
    // no error.
    EXPECT_FALSE(validate_meta_data(std::nullopt, std::nullopt, std::nullopt));
    // Blanks around the list items are dropped, and the column numbers 5 and 6 become the indexes
    // 4 and 5.
    const auto meta = validate_meta_data(" 5, 6", "road, lane", "string,long");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->columns, (std::vector<std::size_t>{4, 5}));
    EXPECT_EQ(meta->names, (std::vector<std::string>{"road", "lane"}));
    EXPECT_EQ(meta->types, (std::vector<std::string>{"string", "long"}));

    const std::string all_three =
        "Error, if extracting meta data you need to specify meta_columns, meta_names and meta_types.";
    const std::string columns =
        "Error, meta column numbers could not be extracted. Meta column numbers need to be separated with "
        "commas, example \"7,9,10\"";
    // Optional members let a case tell an option that is absent from one that is given. "5," fails
    // because the empty item after the comma is not skipped, and "5.0" because only whole numbers
    // are taken. 0 and -2 do parse as whole numbers and fail a later range check that quotes them.
    // Type names are compared by case and in full, so neither "String" nor "strings" passes for
    // "string".
    const struct {
        std::optional<std::string> columns, names, types;
        std::string message;
    } bad[] = {
        {"5", "road", std::nullopt, all_three},
        {std::nullopt, std::nullopt, "string", all_three},
        {"5;6", "a,b", "string,long", columns},
        {"5,", "a,b", "string,long", columns},
        {"5.0", "a", "string", columns},
        {"0", "a", "string", "Error, csv column numbers start with 1, one of the meta columns specified is 0."},
        {"-2", "a", "string", "Error, csv column numbers start with 1, one of the meta columns specified is -2."},
        {"5,6", "a", "string,long",
         "Error, number of meta data column numbers, types and names must be the same."},
        {"5", "a", "String",
         "Error, invalid meta data type, valid types are ['string', 'double', 'long', 'date', 'boolean']"},
        {"5", "a", "strings",
         "Error, invalid meta data type, valid types are ['string', 'double', 'long', 'date', 'boolean']"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.message);
        try {
            validate_meta_data(c.columns, c.names, c.types);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& error) {
            // One side is a std::string, so this compares characters and not pointers.
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(CsvDataTest, ImageRowsPreferTheMostSpecificName) {
    const ImageRows rows({
        "/data/a/IMG_0001.jpg",         // 0
        "IMG_0002.jpg",                 // 1
        "b/IMG_0003.jpg",               // 2
        "a/IMG_0003.jpg",               // 3
        "IMG_0004.png",                 // 4
        "IMG_0002.jpg",                 // 5: a repeated name, never chosen
        "0005.jpg",                     // 6
        "1.jpg",                        // 7
        "11.jpg",                       // 8
        "IMG_0006",                     // 9
        "C:\\photos\\c\\IMG_0007.jpg",  // 10
        "trip",                         // 11: a name without extension matches nothing but its own stem
    });
    // IMG_0003.jpg is listed under b and a, and the image in /data/a takes row 3 although row 2
    // comes first. IMG_0004.jpg reaches IMG_0004.png by its stem, and GOPR0005.jpg takes row 6
    // because it ends in 0005.jpg. IMG_11.jpg ends in both 1.jpg and 11.jpg, but a match may not
    // begin in the middle of a run of digits, which leaves row 8. Backslashes in a row's name
    // separate folders too, and a folder called trip does not match the row trip.
    const struct {
        const char* image;
        std::optional<std::size_t> row;
    } cases[] = {
        {"/data/a/IMG_0001.jpg", 0},
        {"/data/b/IMG_0001.jpg", 0},  // the same base name in another folder
        {"/data/a/IMG_0002.jpg", 1},
        {"/data/a/IMG_0003.jpg", 3},
        {"/data/b/IMG_0003.jpg", 2},
        {"/data/c/IMG_0003.jpg", 2},  // no folder matches: the first row of its base name
        {"/data/a/IMG_0004.jpg", 4},
        {"/data/a/GOPR0005.jpg", 6},
        {"/data/a/IMG_11.jpg", 8},
        {"/data/a/IMG_21.jpg", std::nullopt},  // "1.jpg" would start inside the number 21
        {"/data/a/X_1.jpg", 7},
        {"/data/a/IMG_0006.jpg", 9},
        {"/data/c/IMG_0007.jpg", 10},
        {"/data/trip/IMG_0008.jpg", std::nullopt},
        {"/data/a/IMG_0010.jpg", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        // Comparing optionals keeps "no row" apart from row 0, which is a valid answer.
        EXPECT_EQ(rows.get_image_index(c.image), c.row);
    }
}

TEST(CsvDataTest, RowValuesAndTheCellsThatStopTheRun) {
    const CsvColumns columns{
        .filename = 0, .timestamp = 1, .latitude = 2, .longitude = 3, .heading = 4, .altitude = 5};
    const CsvTimeOptions text_time{.time_format = "%Y:%m:%d %H:%M:%S.%f"};
    // The 3 after the cells is the row's line number in the file, which error messages quote.
    const CsvRow row{{"img_0001.jpg", "2020:05:01 10:00:00.250", "47.5", " 8.5", "90", "-412.5"}, 3};
    const CsvGeotag values = parse_csv_geotag_data(row, columns, text_time, "d.csv");
    EXPECT_EQ(values.time, DateTime(2020, 5, 1, 10, 0, 0, 250000));
    // The numbers chosen here are exact in binary, so plain equality holds without a tolerance.
    EXPECT_EQ(values.latitude, 47.5);
    EXPECT_EQ(values.longitude, 8.5);
    EXPECT_EQ(values.heading, 90.0);
    EXPECT_EQ(values.altitude, -412.5);

    // Columns that are not named stay unset and their values come back absent, even though the row
    // has cells for them.
    const CsvGeotag only_position =
        parse_csv_geotag_data(row, {.latitude = 2, .longitude = 3}, text_time, "d.csv");
    EXPECT_FALSE(only_position.time);
    EXPECT_FALSE(only_position.heading);
    EXPECT_FALSE(only_position.altitude);

    const CsvTimeOptions gps{.convert_gps_time = true, .convert_utc_time = true};
    // Both switches are on and the GPS reading wins: the count starts on 6 January 1980, not in
    // 1970. 1000000000 s later it is 01:46:40 on 14 September 2011, and taking off the 15 leap
    // seconds between GPS time and UTC at that date gives 01:46:25.
    EXPECT_EQ(parse_csv_geotag_data(CsvRow{{"1000000000"}, 1}, {.timestamp = 0}, gps, "d.csv").time,
              DateTime(2011, 9, 14, 1, 46, 25));
    // With a week column the timestamp holds the seconds within that week. 2100 weeks after 6
    // January 1980 is 5 April 2020, and 345600.5 s add four days and half a second.
    EXPECT_EQ(
        parse_csv_geotag_data(CsvRow{{"345600.5", "2100"}, 1}, {.timestamp = 0, .gps_week = 1}, gps, "d.csv").time,
        DateTime(2020, 4, 9, 0, 0, 0, 500000));

    // Index 1 appears as column 2 in the messages. The strings with a NUL need an explicit length,
    // as construction from a plain literal stops at the NUL. The literal "4\0" is closed before
    // the 7 because \07 would be read as a single octal escape, and both control bytes have to
    // appear as \x00 and \x09.
    const struct {
        CsvRow row;
        CsvColumns columns;
        CsvTimeOptions time;
        const char* message;
    } bad[] = {
        {{{"a", "47,5"}, 7},
         {.latitude = 1},
         text_time,
         "Error, latitude in line 7, column 2 of d.csv: \"47,5\" is not a number."},
        {{{"a", ""}, 7},
         {.altitude = 1},
         text_time,
         "Error, altitude in line 7, column 2 of d.csv: \"\" is not a number."},
        {{{"a", "-90.5"}, 7},
         {.latitude = 1},
         text_time,
         "Error, latitude in line 7, column 2 of d.csv: \"-90.5\" is not between -90.0 and 90.0."},
        {{{"a"}, 7}, {.latitude = 1}, text_time, "Error, line 7 of d.csv has no column 2."},
        {{{"2020-05-01"}, 2},
         {.timestamp = 0},
         text_time,
         "Error, timestamp in line 2, column 1 of d.csv: \"2020-05-01\" does not match the time format "
         "%Y:%m:%d %H:%M:%S.%f."},
        {{{"12:00"}, 2},
         {.timestamp = 0},
         {.convert_utc_time = true},
         "Error, timestamp in line 2, column 1 of d.csv: \"12:00\" is not a number of seconds or milliseconds "
         "since 1970."},
        {{{"x"}, 2},
         {.timestamp = 0},
         gps,
         "Error, timestamp in line 2, column 1 of d.csv: \"x\" is not a number of GPS seconds."},
        {{{"1", "2100.5"}, 2},
         {.timestamp = 0, .gps_week = 1},
         gps,
         "Error, GPS week in line 2, column 2 of d.csv: \"2100.5\" is not a whole number."},
        // A NUL byte would end the message there.
        {{{"a", std::string("4\0"
                            "7\t",
                            4)},
          7},
         {.latitude = 1},
         text_time,
         "Error, latitude in line 7, column 2 of d.csv: \"4\\x007\\x09\" is not a number."},
        {{{std::string("2020\0", 5)}, 2},
         {.timestamp = 0},
         text_time,
         "Error, timestamp in line 2, column 1 of d.csv: \"2020\\x00\" does not match the time format "
         "%Y:%m:%d %H:%M:%S.%f."},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.message);
        try {
            // format_time throws std::invalid_argument, which is no std::runtime_error, so the
            // parser has to turn it into one with the cell's place added, or the exception would
            // escape this handler.
            parse_csv_geotag_data(c.row, c.columns, c.time, "d.csv");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(CsvDataTest, MetaDataOfARowGoesUnderItsTypeAndSkipsWhatCannotBeTaken) {
    // The row below has seven cells, so index 9 for "far" lies past its end, and "maybe" at index
    // 6 is no boolean. Each costs one printed line and its own tag, while the other tags are kept.
    const MetaDataSpec meta{{4, 5, 6, 9}, {"road", "lane", "lit", "far"}, {"string", "long", "boolean", "double"}};
    test::capture_stdout();
    const Json tags = parse_csv_meta_data(CsvRow{{"", "", "", "", "A1", "2", "maybe"}, 1}, meta);
    const std::string out = test::captured_stdout();
    // Values are grouped under the plural of their type, and a type without an accepted value gets
    // no empty list: "booleans" and "doubles" are missing here.
    EXPECT_EQ(tags, Json::parse(R"({"strings": [{"key": "road", "value": "A1"}],
                                    "longs": [{"key": "lane", "value": 2}]})"));
    EXPECT_EQ(out,
              "Error, meta value maybe can not be casted to the specified type booleans and will therefore not be "
              "added.\n"
              "Error, meta data far could not be extracted.\n");
    // An empty specification gives an empty object, not a JSON null.
    EXPECT_EQ(parse_csv_meta_data(CsvRow{{"x"}, 1}, MetaDataSpec{}), Json::object());
}

}  // namespace
}  // namespace vorlane
