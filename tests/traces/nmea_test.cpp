/*
 * Checks the NMEA reader from single sentences up to whole logs. A GGA line carries a position and
 * a time of day but no date, so the log reader takes the date from RMC lines and joins the two
 * before it puts the points in time order. The sentence parsers report faults by throwing, whereas
 * the log reader leaves unusable lines out and counts them in a warning on stdout. A log that
 * cannot be read at all is still an exception.
 */
#include "traces/nmea.hpp"

#include <gtest/gtest.h>

#include "support/expected_traces.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::iso;
using test::TempDir;
using test::write_text_file;

TEST(NmeaTest, RealFilesGiveTheirExpectedTraces) {
    test::expect_expected_traces("nmea", get_lat_lon_time_from_nmea);
}

TEST(NmeaTest, LocalTimeShiftsEveryTraceTime) {
    // The RMC date 060521 is 6 May 2021, and the GGA time 100000.000 makes the point 10:00:00 on
    // that day.
    test::expect_local_time_shift("t.nmea",
                                  "$GPRMC,100000.000,A,4700.000,N,00800.000,E,0.0,0.0,060521,,*09\n"
                                  "$GPGGA,100000.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*6A\n",
                                  get_lat_lon_time_from_nmea);
}

TEST(NmeaTest, GgaSentenceFields) {
    const GgaSentence gga =
        parse_gga("$GPGGA,030719.250,3747.0873,S,17518.8938,W,1,08,1.1,-59.9,M,23.7,M,,0000*45");
    // The time of day counts microseconds from midnight: 03:07:19.25 is 11239.25 seconds, so
    // 11239250000. The LL makes the product 64 bits wide, as it would overflow a 32-bit int.
    EXPECT_EQ(gga.time_of_day, ((3 * 60 + 7) * 60 + 19) * 1000000LL + 250000);
    ASSERT_TRUE(gga.lat && gga.lon && gga.altitude);
    // Degrees and minutes are run together in the field: 3747.0873 is 37 degrees and 47.0873
    // minutes. S and W make the value negative, here about -37.7848.
    EXPECT_DOUBLE_EQ(*gga.lat, -(37 + 47.0873 / 60));
    EXPECT_DOUBLE_EQ(*gga.lon, -(175 + 18.8938 / 60));
    EXPECT_EQ(*gga.altitude, -59.9);
    EXPECT_EQ(gga.fix_quality, 1);

    // Empty position fields are not a fault when both coordinates are missing: the sentence
    // parses, its values stay unset and the fix quality is 0.
    const GgaSentence no_fix = parse_gga("$GPGGA,120000,,,,,0,00,,,M,,M,,*65");
    EXPECT_FALSE(no_fix.lat.has_value());
    EXPECT_FALSE(no_fix.altitude.has_value());
    EXPECT_EQ(no_fix.fix_quality, 0);

    // Without a checksum only a sentence with all its fields is taken.
    EXPECT_TRUE(parse_gga("$GPGGA,120000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,").lat.has_value());
}

TEST(NmeaTest, RmcSentenceDateAndStatus) {
    const RmcSentence rmc = parse_rmc("$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A*7D");
    ASSERT_TRUE(rmc.date.has_value());
    // The date field 311214 is day, month and two-digit year. The result is midnight of that day;
    // the sentence's own time, 03:07:19, is not added.
    EXPECT_EQ(iso(*rmc.date), "2014-12-31T00:00:00.000000");
    EXPECT_TRUE(rmc.valid);

    const RmcSentence old = parse_rmc("$GPRMC,070448.000,V,5130.370,N,00002.111,W,0.00,0.00,200869,,*0C");
    // Year 69 means 1969 while 14 above means 2014, so two-digit years are split between two
    // centuries. Status V clears valid, but the date is read all the same.
    EXPECT_EQ(old.date->year(), 1969);
    EXPECT_FALSE(old.valid);
    // An empty date field leaves the date unset and does not throw, unlike a malformed date.
    EXPECT_FALSE(parse_rmc("$GPRMC,070448.000,V,,,,,,,,,*20").date.has_value());
}

TEST(NmeaTest, SentencesThatDoNotParseAreTold) {
    // Most cases carry no checksum, so that the fault in a field is what gets reported: hour 25,
    // 67 minutes in 3767.0873, hemisphere X, or a latitude without its longitude. The RMC sentence
    // has a checksum that parse_rmc accepts, but it is the wrong type for parse_gga.
    const struct {
        const char* sentence;
        bool checksum;  // the fault is a checksum mismatch
    } gga_cases[] = {
        {"$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000*7C", true},
        {"$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000*7", false},
        {"$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59", false},  // cut, no checksum
        {"$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08*", false},
        {"$GPGGA,,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000", false},
        {"$GPGGA,250000.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000", false},
        {"$GPGGA,030719.000,3767.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000", false},
        {"$GPGGA,030719.000,3747.0873,X,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000", false},
        {"$GPGGA,030719.000,3747.0873,S,,E,1,08,1.1,59.9,M,23.7,M,,0000", false},
        {"$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,abc,M,23.7,M,,0000", false},
        {"$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A*7D", false},
        {"GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000", false},
    };
    for (const auto& c : gga_cases) {
        SCOPED_TRACE(c.sentence);
        if (c.checksum)
            EXPECT_THROW(parse_gga(c.sentence), NmeaChecksumError);
        else
            EXPECT_THROW(
                {
                    try {
                        // EXPECT_THROW with NmeaError would also accept a class derived from it,
                        // so a checksum error is caught here first and reported as a failure. The
                        // rethrow leaves the outer check something to judge.
                        parse_gga(c.sentence);
                    } catch (const NmeaChecksumError&) {
                        ADD_FAILURE() << "not a checksum fault";
                        throw;
                    }
                },
                NmeaError);
    }
    // Here the month is 13, the date has four digits instead of six, or the sentence ends before
    // the date.
    for (const char* sentence : {"$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311314,,,A",
                                 "$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,3112,,,A",
                                 "$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69"}) {
        SCOPED_TRACE(sentence);
        EXPECT_THROW(parse_rmc(sentence), NmeaError);
    }
}

TEST(NmeaTest, NmeaLogDatesPositionsByTheRmcLinesAroundThem) {
    TempDir dir;
    // GGA lines before the first RMC take its date; a new date is seen only at the next RMC line, of any
    // talker; a fix reported under a second talker gives no second point.
    write_text_file(dir / "day.nmea",
                    "$GPGGA,235958.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*6B\r\n"
                    "garbage line\r\n"
                    "$GPRMC,235959.000,A,4700.000,N,00800.000,E,0.0,0.0,311221,,*0B\r\n"
                    "$GPGGA,235959.000,4700.001,N,00800.000,E,1,08,1.0,,M,0.0,M,,*40\r\n"
                    "$GPGGA,000001.000,4700.002,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*68\r\n"
                    "$GNRMC,000002.000,A,4700.000,N,00800.000,E,0.0,0.0,010122,,*14\r\n"
                    "$GNGGA,000002.000,4700.003,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*74\r\n"
                    "$GPGGA,000002.000,4700.004,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*6D\r\n");
    // Of the five GGA lines four become points, as two of them share the time 00:00:02.
    const GpsTrace trace = get_lat_lon_time_from_nmea(dir / "day.nmea", false);
    ASSERT_EQ(trace.size(), 4u);
    // This fix comes after midnight but before the RMC line with the new date, so it gets 31
    // December and sorts to the front.
    EXPECT_EQ(iso(trace[0].time), "2021-12-31T00:00:01.000000");  // date not yet changed
    EXPECT_EQ(iso(trace[1].time), "2021-12-31T23:59:58.000000");
    EXPECT_EQ(iso(trace[2].time), "2021-12-31T23:59:59.000000");
    EXPECT_FALSE(trace[2].ele.has_value());
    EXPECT_EQ(iso(trace[3].time), "2022-01-01T00:00:02.000000");
    // The GPGGA line for the same second has 4700.004, so the 0.003 minutes show that the earlier
    // GNGGA line is the one kept.
    EXPECT_NEAR(trace[3].lat, 47 + 0.003 / 60, 1e-12);
}

TEST(NmeaTest, NmeaLinesThatCannotBeUsedAreLeftOutWithAWarning) {
    TempDir dir;
    // The warning counts unusable lines of different kinds together: in bad_lines.nmea a wrong
    // checksum, a cut line, a missing fix and text before the sentence add up to 4, and the last
    // line gives the one point. Of the garbage only *GPRMC* names a sentence type, which fits its
    // count of 1. In zero_placeholders.nmea the third position has fix quality 0 and still becomes
    // a point.
    const struct {
        const char* name;
        const char* content;
        size_t points;
        const char* warning;  // empty: no output
    } cases[] = {
        {"gn_only.nmea",
         "$GNRMC,100000.000,A,4700.000,N,00800.000,E,0.0,0.0,060521,,*17\n"
         "$GNGGA,100000.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*74\n",
         1, ""},
        {"no_rmc.nmea",
         "$GPGGA,100000.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*6A\n"
         "$GPGGA,100001.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*6B\n",
         0, "has no RMC sentence with a date, so its 2 positions cannot be dated and are left out."},
        {"undated_rmc.nmea",
         "$GPRMC,100000.000,V,,,,,,,,,*2E\n"
         "$GPGGA,100000.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*6A\n",
         0, "1 RMC or GGA lines"},
        {"bad_lines.nmea",
         "$GPRMC,100000.000,A,4700.000,N,00800.000,E,0.0,0.0,060521,,*09\n"
         "$GPGGA,100000.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*44\n"        // bad checksum
         "$GPGGA,100001.000,4700.000,N,00800.0\n"                                        // truncated
         "$GPGGA,100002.000,,,,,0,00,,,M,,M,,*7B\n"                                      // no fix
         "12:00 $GPGGA,100003.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*69\n"  // text before
         "$GPGGA,100004.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*6E\n",
         1, "Warning, 4 RMC or GGA lines of the NMEA log"},
        {"garbage.nmea", "\x01\x02\xff binary \n\n$GP\n*GPRMC*\n", 0, "1 RMC or GGA lines"},
        // Receivers without a fix write zeros for both coordinates, whatever the fix quality says; a
        // point on the equator or the prime meridian alone is real.
        {"zero_placeholders.nmea",
         "$GPRMC,100000.000,A,4700.000,N,00800.000,E,0.0,0.0,060521,,*09\n"
         "$GPGGA,100000.000,0000.0000,N,00000.0000,E,0,00,99.9,0.0,M,0.0,M,,*55\n"
         "$GPGGA,100001.000,0000.0000,N,00000.0000,E,1,08,1.0,0.0,M,0.0,M,,*65\n"
         "$GPGGA,100002.000,0000.0000,N,00800.0000,E,0,08,1.0,0.0,M,0.0,M,,*6F\n",
         1, "Warning, 2 RMC or GGA lines of the NMEA log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text_file(dir / c.name, c.content);
        GpsTrace trace;
        test::capture_stdout();
        trace = get_lat_lon_time_from_nmea(dir / c.name, false);
        const std::string out = test::captured_stdout();
        EXPECT_EQ(trace.size(), c.points);
        // An empty warning demands complete silence; otherwise the text need only occur somewhere
        // in the output.
        if (*c.warning == '\0')
            EXPECT_EQ(out, "");
        else
            EXPECT_NE(out.find(c.warning), std::string::npos) << out;
    }
    EXPECT_THROW(get_lat_lon_time_from_nmea(dir / "missing.nmea", false), std::runtime_error);
    // POSIX systems let a directory be opened for reading and fail at the read itself, so this is
    // a different case from the missing file. Neither may pass for an empty log.
    EXPECT_THROW(get_lat_lon_time_from_nmea(dir.path(), false), std::runtime_error);
}

}  // namespace
}  // namespace vorlane
