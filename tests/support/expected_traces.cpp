#include "support/expected_traces.hpp"

#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "support/test_paths.hpp"

namespace vorlane::test {
namespace {

void expect_point(const GeotagPoint& actual, const Json& expected) {
    EXPECT_EQ(iso(actual.time), expected["time"].get<std::string>());
    EXPECT_NEAR(actual.lat, expected["lat"].get<double>(), 1e-9);
    EXPECT_NEAR(actual.lon, expected["lon"].get<double>(), 1e-9);
    if (expected["ele"].is_null()) {
        EXPECT_FALSE(actual.ele.has_value());
    } else {
        ASSERT_TRUE(actual.ele.has_value());
        EXPECT_NEAR(*actual.ele, expected["ele"].get<double>(), 1e-9);
    }
}

}  // namespace

std::string iso(const DateTime& t) { return t.strftime("%Y-%m-%dT%H:%M:%S.%f"); }

std::vector<Json> expected_trace_files(const std::string& reader) {
    const Json expected = Json::parse(read_file(test_data_dir() + "/gps/expected.json"));
    std::vector<Json> files;
    for (const Json& file : expected["files"])
        if (file["reader"] == reader) files.push_back(file);
    return files;
}

void expect_trace(const GpsTrace& trace, const Json& file) {
    ASSERT_EQ(trace.size(), file["count"].get<size_t>());
    expect_point(trace.front(), file["first"]);
    expect_point(trace.back(), file["last"]);
    ASSERT_EQ(file["points"].size(), trace.size());
    for (size_t i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE(i);
        expect_point(trace[i], file["points"][i]);
    }
}

}  // namespace vorlane::test
