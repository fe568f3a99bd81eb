/*
 * Checks the EXIF reader against three kinds of input: camera files whose answers are recorded in
 * expected.json, small images built tag by tag for one rule at a time, and files that are broken
 * or carry no EXIF data. Small helpers turn results into text or JSON, so that a value, an absent
 * value and a failure can be compared in one expectation. The tests on built images share a
 * fixture that writes the image to a temporary directory and reads it back, so the whole path from
 * file to answer is exercised. Throughout, an absent value and an ExifError are different
 * outcomes, and many cases pin down which of the two a given defect causes.
 */
#include "exif/exif_read.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_format.hpp"
#include "support/image_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

using test::EXIF_DATA;

std::string iso(const std::optional<DateTime>& t) { return t ? t->strftime("%Y-%m-%dT%H:%M:%S.%f") : "null"; }

// What an operation gives, in the notation of expected.json: "error" when it throws.
template <typename F>
Json outcome(F&& operation) {
    // ExifError is the one exception turned into a value. Anything else leaves the function and
    // fails the test, so an unexpected kind of error cannot pass as an expected one.
    try {
        return operation();
    } catch (const ExifError&) {
        return "error";
    }
}

// Rationals stay unreduced pairs: 7250/1000 gives [7250, 1000], not 7.25, so the comparison also
// covers how the tag was stored. A tag with one number still gives an array of one element.
Json tag_json(const TagValues& values) {
    if (const auto* text = std::get_if<std::string>(&values)) return *text;
    Json list = Json::array();
    for (const TagNumber& number : std::get<std::vector<TagNumber>>(values)) {
        if (const auto* r = std::get_if<Rational>(&number))
            list.push_back({r->numerator, r->denominator});
        else if (const auto* i = std::get_if<std::int64_t>(&number))
            list.push_back(*i);
        else
            list.push_back(std::get<double>(number));
    }
    return list;
}

// The tolerance applies when both sides are numbers. Otherwise plain equality decides, so null
// matches null, and a number against null is a failure instead of a conversion error.
void expect_double(const Json& actual, const Json& expected) {
    if (expected.is_number() && actual.is_number())
        EXPECT_NEAR(actual.get<double>(), expected.get<double>(), 1e-9);
    else
        EXPECT_EQ(actual, expected);
}

TEST(ExifReadTest, RealCameraFilesGiveTheExpectedAnswers) {
    std::ifstream in(EXIF_DATA + "expected.json");
    const Json expected = Json::parse(in);
    // Without a lower bound, an empty list would let the loop below check nothing and still pass.
    ASSERT_GE(expected["files"].size(), 9u);
    for (const Json& file : expected["files"]) {
        const std::string name = file["file"];
        SCOPED_TRACE(name);
        const ExifRead exif(EXIF_DATA + name);

        // The comparison runs one way: each tag listed in expected.json must be there with its
        // value, but further tags found by the reader go unnoticed.
        for (const auto& [tag, value] : file["tags"].items()) {
            SCOPED_TRACE(tag);
            // A fatal check, because at() on the next line would throw for a missing tag. It ends
            // the whole test, so later files are not checked after it fails.
            ASSERT_TRUE(exif.tags().count(tag));
            EXPECT_EQ(tag_json(exif.tags().at(tag)), value);
        }
        // The recorded answer may be a time, "error" or JSON null. The null is mapped to the text
        // that iso gives for an absent time; the other two already have the form that outcome
        // returns.
        EXPECT_EQ(outcome([&] { return Json(iso(exif.extract_capture_time())); }),
                  file["capture_time"].is_null() ? Json("null") : file["capture_time"]);
        EXPECT_EQ(outcome([&] { return Json(iso(exif.extract_gps_time())); }),
                  file["gps_time"].is_null() ? Json("null") : file["gps_time"]);
        EXPECT_EQ(exif.extract_subsec(), file["subsec"]);

        // Testing lon alone before reading both values relies on the reader giving both
        // coordinates or neither. No position becomes null and a failure becomes "error".
        const Json lon_lat = outcome([&] {
            const auto [lon, lat] = exif.extract_lon_lat();
            return lon ? Json::array({*lon, *lat}) : Json();
        });
        // Two positions are compared with a tolerance. If either side is null or "error", the
        // equality check below also catches the case where one side has a position and the other
        // has none.
        if (file["lon_lat"].is_array() && lon_lat.is_array()) {
            expect_double(lon_lat[0], file["lon_lat"][0]);
            expect_double(lon_lat[1], file["lon_lat"][1]);
        } else {
            EXPECT_EQ(lon_lat, file["lon_lat"]);
        }

        const Number altitude = exif.extract_altitude();
        // The JSON number's form matters: an altitude recorded without a decimal point demands a
        // whole Number with the same digits, so 0 and 0.0 are told apart.
        if (file["altitude"].is_number_integer()) {
            EXPECT_TRUE(altitude.is_whole());
            EXPECT_EQ(altitude.text(), file["altitude"].dump());
        } else {
            EXPECT_NEAR(altitude.value(), file["altitude"].get<double>(), 1e-9);
        }
        const auto direction = exif.extract_direction();
        expect_double(direction ? Json(*direction) : Json(), file["direction"]);
        EXPECT_EQ(exif.extract_make(), file["make"]);
        EXPECT_EQ(exif.extract_model(), file["model"]);
        EXPECT_EQ(exif.extract_orientation(), file["orientation"]);
        EXPECT_EQ(exif.extract_image_description(), file["image_description"]);
        EXPECT_EQ(exif.extract_image_history(), file["image_history"]);
        EXPECT_EQ(exif.vorlane_tag_exists(), file["vorlane_tag_exists"]);
    }
}

TEST(ExifReadTest, FreeFunctions) {
    // A zero denominator gives the marker -1.0 whatever the numerator is, so callers must keep it
    // apart from a real value of -1.
    EXPECT_EQ(eval_frac({7250, 1000}), 7.25);
    EXPECT_EQ(eval_frac({3, 0}), -1.0);
    EXPECT_EQ(eval_frac({0, 0}), -1.0);

    // 47 + 30/60 + 0/3600 = 47.5, which a double holds exactly, so the checks below need no
    // tolerance.
    const std::vector<TagNumber> dms = {Rational{47, 1}, Rational{30, 1}, Rational{0, 1}};
    EXPECT_EQ(gps_to_decimal(dms, "S"), -47.5);
    EXPECT_EQ(gps_to_decimal(dms, "W"), -47.5);
    EXPECT_EQ(gps_to_decimal(dms, "n"), -47.5);  // only upper-case N and E count as positive
    EXPECT_EQ(gps_to_decimal(dms, "N"), 47.5);
    EXPECT_EQ(gps_to_decimal(dms, ""), 47.5);
    // A zero denominator in the minutes or seconds counts as 0; in the degrees there is no coordinate.
    EXPECT_EQ(gps_to_decimal({Rational{48, 1}, Rational{3, 2}, Rational{0, 0}}, "N"), 48.025);
    // 48 + 0/60 + 36/3600 = 48.01, negated for S. The case before it is 48 + 1.5/60 = 48.025.
    EXPECT_EQ(gps_to_decimal({Rational{48, 1}, Rational{0, 0}, Rational{36, 1}}, "S"), -48.01);
    EXPECT_EQ(gps_to_decimal({Rational{0, 0}, Rational{30, 1}, Rational{0, 1}}, "N"), std::nullopt);
    // Two parts instead of three, or a part that is not a Rational, is an error and not an absent
    // coordinate. The integer 47 is refused although it equals 47/1.
    EXPECT_THROW(gps_to_decimal({Rational{47, 1}, Rational{30, 1}}, "N"), std::invalid_argument);
    EXPECT_THROW(gps_to_decimal({std::int64_t{47}, Rational{30, 1}, Rational{0, 1}}, "N"), std::invalid_argument);

    // The seventh field holds decimal digits, so leading zeros count: "5" is .5 and "050" is .05.
    // A zero fraction does not count as a sub-second, and with an eighth field present the seventh
    // is ignored. Hour 24 means hour 0 of the next day, which here also moves March 31 to April 1.
    const struct {
        const char* text;
        const char* expected;  // nullptr: fails
        bool has_subsec;
    } cases[] = {
        {"2019_07_14_08_03_11", "2019-07-14 08:03:11", false},
        {"2019_07_14_08_03_11_5", "2019-07-14 08:03:11.500000", true},
        {"2019_07_14_08_03_11_050", "2019-07-14 08:03:11.050000", true},
        {"2019_07_14_08_03_11_0", "2019-07-14 08:03:11", false},
        {"2019_07_14_08_03_11_05_00", "2019-07-14 08:03:11", false},
        {"2014_03_31_24_10_11", "2014-04-01 00:10:11", false},
        {"2019_07_14_08_03", nullptr, false},
        {"2019_02_30_08_03_11", nullptr, false},
        {"", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.expected == nullptr) {
            // The free function reports a bad time as std::invalid_argument, while the same
            // February 30 read from a tag is expected to surface as ExifError.
            EXPECT_THROW(format_time(c.text), std::invalid_argument);
            continue;
        }
        const auto [time, has_subsec] = format_time(c.text);
        // This form leaves out a zero fraction and otherwise prints six digits, unlike iso.
        EXPECT_EQ(time.str(), c.expected);
        EXPECT_EQ(has_subsec, c.has_subsec);
    }
    EXPECT_EQ(exif_datetime_fields().size(), 9u);
    EXPECT_EQ(exif_gps_date_fields(), (std::vector<std::string>{"GPS GPSDate", "EXIF GPS GPSDate"}));
}

// Googletest makes a new fixture object for each test, so images written by one test are not in
// the directory of another.
class ExifReadBuiltTest : public testing::Test {
protected:
    // The file name is part of the input, since the capture time can come from it. The default
    // name holds no time, so tests that use it see what the tags alone give.
    ExifRead read(const test::ImageBuilder& builder, const std::string& name = "image.jpg") {
        const std::string path = dir_ / name;
        builder.write(path);
        return ExifRead(path);
    }
    test::TempDir dir_;
};

TEST_F(ExifReadBuiltTest, CaptureTimeFromTimeTexts) {
    const struct {
        // A UTC offset after the time is dropped, not applied: "-05:00" leaves 08:03:11 as it is.
        // Blank text and February 30 are failures, not absent times.
        const char* date_time;
        // A nonzero fraction in the time text wins over this tag, so .5 beats "042", but .0 gives
        // way to it. Surrounding blanks are ignored, and digits beyond microseconds are rounded:
        // .1234567 becomes .123457. A tag that is no number makes the whole time fail.
        const char* subsec;    // nullptr: no sub-second tag
        const char* expected;  // nullptr: fails
    } cases[] = {
        {"2019:07:14 08:03:11", "042", "2019-07-14T08:03:11.042000"},
        {"2019:07:14 08:03:11", " 5 ", "2019-07-14T08:03:11.500000"},
        {"2019:07:14 08:03:11", "1234567", "2019-07-14T08:03:11.123457"},
        {"2019:07:14 08:03:11.5", "042", "2019-07-14T08:03:11.500000"},
        {"2019:07:14 08:03:11.0", "042", "2019-07-14T08:03:11.042000"},
        {"2019:07:14 08:03:11.123", nullptr, "2019-07-14T08:03:11.123000"},
        {"2014:03:31 24:10:11", nullptr, "2014-04-01T00:10:11.000000"},
        {"2019:07:14 08:03:11-05:00", "042", "2019-07-14T08:03:11.042000"},
        {"2019-07-14T08:03:11", nullptr, nullptr},  // "T" is no separator
        {"    :  :     :  :  ", nullptr, nullptr},
        {"2019:02:30 08:03:11", nullptr, nullptr},
        {"2019:07:14 08:03:11", "4a", nullptr},
    };
    for (const auto& c : cases) {
        // The "-" stands in for a null pointer, which must not be appended to a std::string.
        SCOPED_TRACE(c.date_time + std::string(" / ") + (c.subsec ? c.subsec : "-"));
        test::ImageBuilder builder;
        builder.capture_time(c.date_time);
        if (c.subsec) builder.subsec(c.subsec);
        const ExifRead exif = read(builder);
        if (c.expected == nullptr) {
            EXPECT_THROW(exif.extract_capture_time(), ExifError);
        } else {
            EXPECT_EQ(iso(exif.extract_capture_time()), c.expected);
        }
    }
}

// The tag expected to win is added last in both of the first two cases, so the order of adding
// cannot be mistaken for the precedence.
TEST_F(ExifReadBuiltTest, CaptureTimeTagPrecedence) {
    EXPECT_EQ(iso(read(test::ImageBuilder()
                           .tag("Exif.Image.DateTime", "2020:01:01 00:00:01")
                           .tag("Exif.Photo.DateTimeDigitized", "2020:01:01 00:00:02"))
                      .extract_capture_time()),
              "2020-01-01T00:00:02.000000");
    EXPECT_EQ(iso(read(test::ImageBuilder()
                           .tag("Exif.Image.DateTime", "2020:01:01 00:00:01")
                           .tag("Exif.Photo.0x0132", "2020:01:01 00:00:03", "Ascii"))
                      .extract_capture_time()),
              "2020-01-01T00:00:03.000000");
    // A malformed first tag fails even when a later one would do.
    EXPECT_THROW(read(test::ImageBuilder()
                          .capture_time("0000:00:00 00:00:00")
                          .tag("Exif.Image.DateTime", "2020:01:01 00:00:01"))
                     .extract_capture_time(),
                 ExifError);
}

TEST_F(ExifReadBuiltTest, GpsDateAndTime) {
    // A null stamp leaves the time tag out altogether, which is a different case from a tag with a
    // bad value.
    const auto gps = [](const char* date, const char* stamp) {
        test::ImageBuilder builder;
        builder.tag("Exif.GPSInfo.GPSDateStamp", date);
        if (stamp) builder.tag("Exif.GPSInfo.GPSTimeStamp", stamp);
        return builder;
    };
    EXPECT_EQ(iso(read(gps("2020:01:02", "13/1 5/1 7250/1000")).extract_gps_time()), "2020-01-02T13:05:07.250000");
    // Day 00 means that no time is known, so the answer is absent. The malformed dates and times
    // at the end of this test throw instead.
    EXPECT_EQ(iso(read(gps("2020:01:00", "13/1 5/1 7/1")).extract_gps_time()), "null");
    // GPSDate as the only date tag decides the capture time, and without a time stamp there is none.
    EXPECT_EQ(iso(read(gps("2020:01:02", "13/1 5/1 7250/1000")).extract_capture_time()),
              "2020-01-02T13:05:07.250000");
    EXPECT_EQ(iso(read(gps("2020:01:02", nullptr)).extract_capture_time()), "null");
    // Seconds must stay below 60, and the date needs colons. A 0/0 hour is an error, whereas 0/0
    // minutes or seconds of a coordinate count as 0.
    EXPECT_THROW(read(gps("2020:01:02", "13/1 5/1 60/1")).extract_gps_time(), ExifError);
    EXPECT_THROW(read(gps("2020:01:02", "0/0 5/1 6/1")).extract_gps_time(), ExifError);
    EXPECT_THROW(read(gps("2020-01-02", "13/1 5/1 6/1")).extract_gps_time(), ExifError);
}

TEST_F(ExifReadBuiltTest, CaptureTimeFromFileName) {
    // One or three digits are accepted as the fraction and four are not, and the ".jpeg" ending is
    // not recognised. A name with an impossible date gives no time instead of an error, since a
    // file name need not hold a time at all.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"2021_05_06_10_11_12_345.jpg", "2021-05-06T10:11:12.345000"},
        {"2021_05_06_10_11_12_5.jpg", "2021-05-06T10:11:12.500000"},
        {"2021_05_06_10_11_12_345.jpeg", "null"},
        {"2021_05_06_10_11_12_3456.jpg", "null"},
        {"2021_02_30_10_11_12_345.jpg", "null"},
        {"IMG_0001.jpg", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The builder adds no tags here, so the name is the sole source of a time.
        EXPECT_EQ(iso(read(test::ImageBuilder(), c.name).extract_capture_time()), c.expected);
    }
    // Sub-second tags are not added to a time from the file name.
    EXPECT_EQ(iso(read(test::ImageBuilder().subsec("9"), "2021_05_06_10_11_12_345.jpg").extract_capture_time()),
              "2021-05-06T10:11:12.345000");
}

TEST_F(ExifReadBuiltTest, Position) {
    // The base image lies at longitude 8 + 15/60 = 8.25 east. Cases below set a tag again to
    // replace the value given here.
    const auto latitude = [](const char* ref) {
        test::ImageBuilder builder;
        builder.tag("Exif.GPSInfo.GPSLatitude", "47/1 30/1 0/1").tag("Exif.GPSInfo.GPSLongitude", "8/1 15/1 0/1");
        builder.tag("Exif.GPSInfo.GPSLongitudeRef", "E");
        if (ref) builder.tag("Exif.GPSInfo.GPSLatitudeRef", ref);
        return builder;
    };
    // The pair holds the longitude first, then the latitude.
    EXPECT_EQ(read(latitude("S")).extract_lon_lat(), std::make_pair(std::optional(8.25), std::optional(-47.5)));
    EXPECT_EQ(read(latitude("N")).extract_lon_lat().second, 47.5);
    // Through the reader a latitude without its reference is an error, although gps_to_decimal
    // itself takes an empty reference as positive.
    EXPECT_THROW(read(latitude(nullptr)).extract_lon_lat(), ExifError);

    // position() takes the latitude first, the reverse of the order in which extract_lon_lat
    // returns the two.
    const auto [lon, lat] = read(test::ImageBuilder().position(-33.25, 151.5)).extract_lon_lat();
    EXPECT_EQ(lat, -33.25);
    EXPECT_EQ(lon, 151.5);
    // Latitude alone is no position.
    EXPECT_FALSE(read(test::ImageBuilder()
                          .tag("Exif.GPSInfo.GPSLatitude", "47/1 30/1 0/1")
                          .tag("Exif.GPSInfo.GPSLatitudeRef", "N"))
                     .extract_lon_lat()
                     .first);
    // A latitude with two parts is malformed, so it throws instead of counting as no position.
    EXPECT_THROW(read(latitude("N").tag("Exif.GPSInfo.GPSLatitude", "47/1 30/1")).extract_lon_lat(), ExifError);

    // Zero denominators: 0/0 seconds (as Nikon cameras write them) add nothing; 0/0 degrees leave no position.
    EXPECT_EQ(read(latitude("N").tag("Exif.GPSInfo.GPSLatitude", "48/1 3/2 0/0")).extract_lon_lat(),
              std::make_pair(std::optional(8.25), std::optional(48.025)));
    const ExifRead all_zero = read(latitude("N")
                                       .tag("Exif.GPSInfo.GPSLatitude", "0/0 0/0 0/0")
                                       .tag("Exif.GPSInfo.GPSLongitude", "0/0 0/0 0/0"));
    EXPECT_EQ(all_zero.extract_lon_lat(), std::make_pair(std::optional<double>(), std::optional<double>()));
    // Coordinates that hold nothing are simply absent. A problem is reported for values that were
    // read and then rejected.
    EXPECT_FALSE(all_zero.position_problem());

    // A position outside the globe is no position, and the reader says why.
    const ExifRead outside = read(latitude("N").tag("Exif.GPSInfo.GPSLatitude", "999999/1 0/1 0/1"));
    EXPECT_EQ(outside.extract_lon_lat(), std::make_pair(std::optional<double>(), std::optional<double>()));
    // Fatal, because the next check dereferences the optional.
    ASSERT_TRUE(outside.position_problem());
    // The message names the latitude before the longitude.
    EXPECT_NE(outside.position_problem()->find("999999.0, 8.25"), std::string::npos)
        << *outside.position_problem();
    EXPECT_FALSE(read(latitude("N")).position_problem());
    // 180 + 1/3600 degrees is just past the limit. The problem is available here without a call to
    // extract_lon_lat before it.
    EXPECT_TRUE(read(latitude("N").tag("Exif.GPSInfo.GPSLongitude", "180/1 0/1 1/1")).position_problem());
    // Three whole numbers of type Short are refused, just as gps_to_decimal refuses an integer
    // part.
    EXPECT_THROW(read(latitude("N").tag("Exif.GPSInfo.GPSLatitude", "47 30 0", "Short")).extract_lon_lat(),
                 ExifError);
}

TEST_F(ExifReadBuiltTest, AltitudeAndDirection) {
    EXPECT_EQ(read(test::ImageBuilder().altitude(-12.5)).extract_altitude().value(), -12.5);
    EXPECT_EQ(read(test::ImageBuilder().altitude(430.25)).extract_altitude().value(), 430.25);
    // With no altitude tag the answer is a whole 0, printed as "0" and not "0.0". Unlike the
    // direction, a missing altitude is not reported as absent.
    const Number none = read(test::ImageBuilder().make("x")).extract_altitude();
    EXPECT_TRUE(none.is_whole());
    EXPECT_EQ(none.text(), "0");
    // The altitude reference is 0 for above and 1 for below sea level, so 2 leaves the sign
    // unknown and fails. The case after it fails because the altitude is not a rational.
    EXPECT_THROW(
        read(test::ImageBuilder().altitude(5).tag("Exif.GPSInfo.GPSAltitudeRef", "2", "Byte")).extract_altitude(),
        ExifError);
    EXPECT_THROW(read(test::ImageBuilder().tag("Exif.GPSInfo.GPSAltitude", "12", "Short")).extract_altitude(),
                 ExifError);

    // Values above 360 are not simply taken modulo 360, which would turn 400 into 40. The expected
    // values match flipping the bits within the number's own width and negating the result: 400
    // has nine bits and flips to 111, and -111 + 360 = 249; 65534 flips to 1, giving 359. A plain
    // -1 also wraps to 359.
    const struct {
        const char* key;
        const char* value;
        double expected;
    } directions[] = {
        {"Exif.GPSInfo.GPSImgDirection", "65534/1", 359.0},
        {"Exif.GPSInfo.GPSTrack", "400/1", 249.0},
        {"Exif.GPSInfo.GPSImgDirection", "-1/1", 359.0},
        {"Exif.GPSInfo.GPSImgDirection", "9050/100", 90.5},
    };
    for (const auto& d : directions) {
        SCOPED_TRACE(std::string(d.key) + " " + d.value);
        // A negative value needs the signed type, because ordinary EXIF rationals are unsigned.
        EXPECT_EQ(read(test::ImageBuilder().tag(d.key, d.value, d.value[0] == '-' ? "SRational" : ""))
                      .extract_direction(),
                  d.expected);
    }
    // The image direction wins over the track, even when the track is added first and is itself
    // usable.
    EXPECT_EQ(read(test::ImageBuilder().tag("Exif.GPSInfo.GPSTrack", "400/1").direction(12.5)).extract_direction(),
              12.5);
    EXPECT_FALSE(read(test::ImageBuilder().make("x")).extract_direction());

    // A zero denominator reads as if the tag were not there.
    EXPECT_FALSE(read(test::ImageBuilder().tag("Exif.GPSInfo.GPSImgDirection", "1/0")).extract_direction());
    // An image direction of 0/0 must not block the fallback to the track.
    EXPECT_EQ(
        read(test::ImageBuilder().tag("Exif.GPSInfo.GPSImgDirection", "0/0").tag("Exif.GPSInfo.GPSTrack", "90/1"))
            .extract_direction(),
        90.0);
    // eval_frac gives -1.0 for 120/0. That marker must not come out as an altitude, nor be turned
    // into 1 by the below-sea-level reference.
    const Number no_altitude = read(test::ImageBuilder()
                                        .tag("Exif.GPSInfo.GPSAltitude", "120/0")
                                        .tag("Exif.GPSInfo.GPSAltitudeRef", "1", "Byte"))
                                   .extract_altitude();
    EXPECT_EQ(no_altitude.text(), "0");
}

TEST_F(ExifReadBuiltTest, CameraOrientationAndTexts) {
    const ExifRead lens = read(test::ImageBuilder()
                                   .make("Canon")
                                   .model("EOS")
                                   .tag("Exif.Photo.LensMake", "Zeiss")
                                   .tag("Exif.Photo.LensModel", "Batis 25"));
    // The lens tags take precedence over the camera's own make and model when both are present.
    EXPECT_EQ(lens.extract_make(), "Zeiss");
    EXPECT_EQ(lens.extract_model(), "Batis 25");
    // A missing model is the text "none", not an empty string.
    EXPECT_EQ(read(test::ImageBuilder().make("Canon")).extract_model(), "none");

    // Valid orientations run from 1 to 8. The values on either side of that range, and the largest
    // 16-bit one, fall back to 1.
    for (int orientation : {0, 1, 6, 8, 9, 65535}) {
        SCOPED_TRACE(orientation);
        EXPECT_EQ(read(test::ImageBuilder().orientation(orientation)).extract_orientation(),
                  orientation >= 1 && orientation <= 8 ? orientation : 1);
    }

    const ExifRead texts = read(test::ImageBuilder()
                                    .image_history("{\"a\": 1}")
                                    .image_description("{\"b\": 2}")
                                    .tag("Exif.Image.0xABCD", "unnamed", "Ascii"));
    EXPECT_EQ(texts.extract_image_history(), "{\"a\": 1}");
    EXPECT_EQ(texts.extract_image_description(), "{\"b\": 2}");
    // A tag without a known name stays reachable under its group and hexadecimal number. std::get
    // throws if the value was not kept as text.
    EXPECT_EQ(std::get<std::string>(texts.tags().at("Image Tag 0xABCD")), "unnamed");
}

TEST_F(ExifReadBuiltTest, RequiredDescriptionKeys) {
    // Four of the required keys, without braces, so that each row can add the fifth or leave it
    // out. The latitude of 0 is deliberate input: zero is a value and must not count as missing.
    const std::string complete =
        R"("VORCaptureTime": "2021_01_01_00_00_00_000", "VORLatitude": 0, "VORLongitude": 8.5, )"
        R"("VORSettingsUserKey": "key")";
    const struct {
        std::string description;
        bool tagged;
    } cases[] = {
        {"{" + complete + R"(, "VORSequenceUUID": "abc"})", true},
        {"{" + complete + R"(, "VORSequenceUUID": false})", true},
        {"{" + complete + R"(, "VORSequenceUUID": "  "})", false},
        {"{" + complete + R"(, "VORSequenceUUID": "\u00a0\t"})", false},
        {"{" + complete + R"(, "VORSequenceUUID": null})", false},
        {"{" + complete + "}", false},
        {"[1, 2]", false},
        {"{not json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(read(test::ImageBuilder().image_description(c.description)).vorlane_tag_exists(), c.tagged);
    }
    EXPECT_FALSE(read(test::ImageBuilder()).vorlane_tag_exists());
}

// The description read on its own is the one the whole reading gives, or both fail: on camera files of
// both byte orders, on files with and without a description or EXIF data, with a description of
// another type, on other kinds of files and on broken ones.
TEST(ExifReadCorruptTest, DescriptionReadAloneIsTheOneTheWholeReadingGives) {
    test::TempDir dir;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(EXIF_DATA)) {
        // The comparison is case-sensitive and keeps expected.json, which lies in the same
        // directory, out of the list.
        const std::string extension = entry.path().extension().string();
        if (extension == ".jpg" || extension == ".tif") files.push_back(entry.path().string());
    }
    const auto built = [&](const std::string& name, const test::ImageBuilder& builder) {
        builder.write(dir / name);
        files.push_back(dir / name);
    };
    built("described.jpg", test::ImageBuilder().image_description(R"({"VORLatitude": 47.5})").make("Cam"));
    built("no_description.jpg", test::ImageBuilder().make("Cam"));
    built("no_exif.jpg", test::ImageBuilder());
    // Three characters and the closing NUL fit the four-byte value field of a TIFF entry, so this
    // text lies in the entry itself and not at an offset.
    built("short.jpg", test::ImageBuilder().image_description("abc"));
    built("undefined_type.jpg", test::ImageBuilder().tag("Exif.Image.ImageDescription", "123 125", "Undefined"));
    const auto written = [&](const std::string& name, const std::string& bytes) {
        test::write_text_file(dir / name, bytes);
        files.push_back(dir / name);
    };
    written("inline_offsets.jpg", test::jpeg_with_exif(test::tiff_with_description(8, 26)));
    // The pixel bytes avoid zero, which would end the literal early when it is converted to
    // std::string.
    written("image.pgm", "P5\n2 2\n255\n\x01\x02\x03\x04");
    for (const auto& [name, bytes] : test::broken_jpegs()) written(name, bytes);
    // Never written, so both ways of reading must fail on it.
    files.push_back(dir / "missing.jpg");

    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // Construction happens inside the lambda, so a file that cannot be opened also becomes
        // "error". Two failures therefore compare equal, but a failure on one side alone does not.
        EXPECT_EQ(outcome([&] { return Json(read_image_description(file)); }),
                  outcome([&] { return Json(ExifRead(file).extract_image_description()); }));
    }
    // The loop would pass if both ways gave the same wrong text, so one description is checked
    // against its known value.
    EXPECT_EQ(read_image_description(dir / "described.jpg"), R"({"VORLatitude": 47.5})");
}

TEST(ExifReadCorruptTest, BrokenFilesFailWithTheirName) {
    test::TempDir dir;
    for (const auto& [name, bytes] : test::broken_jpegs()) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        test::write_text_file(path, bytes);
        try {
            // The constructor itself must fail. An object that could be built from a broken file
            // would move the error to some later call.
            ExifRead exif(path);
            ADD_FAILURE() << "no error";
        } catch (const ExifError& error) {
            // The path in the message tells a caller working through many images which one failed.
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(ExifRead(dir / "missing.jpg"), ExifError);
    // A directory must fail with the reader's own error type as well, so that callers need to
    // catch only one.
    EXPECT_THROW(ExifRead(dir.path()), ExifError);
}

TEST(ExifReadCorruptTest, FilesWithoutExifGiveDefaults) {
    test::TempDir dir;
    // The EXIF block is intact, the image data after it is cut off: the metadata is still readable.
    const std::string good = test::jpeg_with_exif(test::tiff_with_description(8, 26));
    test::write_text_file(dir / "cut_in_image_data.jpg", good.substr(0, good.size() - 5));
    EXPECT_EQ(ExifRead(dir / "cut_in_image_data.jpg").extract_image_description(), "twenty bytes of text");

    test::write_text_file(dir / "image.pgm", "P5\n2 2\n255\n\x01\x02\x03\x04");
    // An image format without EXIF data is not an error: construction succeeds, the tag map is
    // empty and the getters fall back to their defaults.
    const ExifRead pgm(dir / "image.pgm");
    EXPECT_TRUE(pgm.tags().empty());
    EXPECT_EQ(pgm.extract_make(), "none");
    EXPECT_EQ(pgm.extract_orientation(), 1);
}

}  // namespace
}  // namespace vorlane
