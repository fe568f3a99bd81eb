/*
 * Checks trace readers against recorded results and against a small file written on the spot. Each
 * reader comes in as a function pointer, so the same checks serve every format. The comparison
 * runs from the list of files to a trace to a single point, with the file name and point index
 * attached to failures.
 */
#include "support/expected_traces.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "support/scoped_time_zone.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace vorlane::test {
namespace {

void expect_point(const GeotagPoint& actual, const Json& expected) {
    EXPECT_EQ(iso(actual.time), expected["time"].get<std::string>());
    EXPECT_NEAR(actual.lat, expected["lat"].get<double>(), 1e-9);
    EXPECT_NEAR(actual.lon, expected["lon"].get<double>(), 1e-9);
    // A null elevation means the point must have none, not that it is zero.
    if (expected["ele"].is_null()) {
        EXPECT_FALSE(actual.ele.has_value());
    } else {
        ASSERT_TRUE(actual.ele.has_value());
        EXPECT_NEAR(*actual.ele, expected["ele"].get<double>(), 1e-9);
    }
}

void expect_trace(const GpsTrace& trace, const Json& file) {
    ASSERT_EQ(trace.size(), file["count"].get<size_t>());
    expect_point(trace.front(), file["first"]);
    expect_point(trace.back(), file["last"]);
    // Must hold before the loop, which indexes both lists with the same i.
    ASSERT_EQ(file["points"].size(), trace.size());
    for (size_t i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE(i);
        expect_point(trace[i], file["points"][i]);
    }
}

}  // namespace

std::string iso(const DateTime& t) { return t.strftime("%Y-%m-%dT%H:%M:%S.%f"); }

void expect_expected_traces(const std::string& reader_name, TraceReader read) {
    const std::string folder = test_data_dir() + "/gps/";
    const Json expected = Json::parse(read_file(folder + "expected.json"));
    std::vector<Json> files;
    for (const Json& file : expected["files"])
        if (file["reader"] == reader_name) files.push_back(file);
    // Without this a reader name that matches no entry would pass with nothing checked.
    ASSERT_FALSE(files.empty());
    for (const Json& file : files) {
        const std::string name = file["file"].get<std::string>();
        SCOPED_TRACE(name);
        // A failed ASSERT leaves just expect_trace, so the remaining files are still checked.
        expect_trace(read(folder + name, false), file);
    }
}

void expect_local_time_shift(const std::string& name, const std::string& content, TraceReader read) {
    // POSIX zone strings count the offset westwards, so -2 means UTC+2 and 10:00 becomes 12:00.
    const ScopedTimeZone zone("XYZ-2");  // two hours east of UTC all year
    TempDir dir;
    write_text_file(dir / name, content);
    const GpsTrace trace = read(dir / name, true);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(iso(trace[0].time), "2021-05-06T12:00:00.000000");
}

}  // namespace vorlane::test
