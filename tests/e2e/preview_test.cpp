// Runs of `vorlane_tools --advanced preview` and of the summary that ends process and upload, on real
// photos, against the local stand-in service.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/json_format.hpp"
#include "support/devserver.hpp"
#include "support/event_file.hpp"
#include "support/image_builder.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::contains;
using test::ProgramResult;

// One photo: its folder and name, its capture second after 10:00:00, and metres north of the folder's
// start (no position when negative).
struct Shot {
    // Relative to the photos folder. Its directory part is what the program reports as the folder
    // of the sequence, so "west/IMG_1.jpg" belongs to "west" and a bare "IMG_1.jpg" to ".".
    std::string path;
    int second = 0;
    // Zero is a real position, latitude 47.0; a value below zero, such as -1, makes shoot() write
    // the photo without GPS.
    double north_metres = 0.0;
};

// A signed-in user of the stand-in service, and a folder of photos: "west" drives 20 m north and stands
// still for a last shot (a duplicate); "east", 1.5 km away, drives 10 m and has a shot without GPS.
class PreviewTest : public testing::Test {
protected:
    PreviewTest() : server_({"--user", "alice@example.com:secret:1001"}) {}

    // Signs in through the program itself, so that later runs, which share home_, know the user
    // alice. A failed assertion here makes the framework skip the test body.
    void SetUp() override {
        const ProgramResult signed_in = run({"--advanced", "authenticate", "--user_name", "alice", "--user_email",
                                             "alice@example.com", "--user_password", "secret"});
        ASSERT_EQ(signed_in.exit_status, 0) << signed_in.out << signed_in.err;
    }

    // Uses the same home folder, service and event channel each time, so a test can chain process,
    // preview and upload, each run building on the one before.
    ProgramResult run(const std::vector<std::string>& args) const {
        auto env = server_.environment();
        env["NODE_CHANNEL_FD"] = events_.channel();
        return test::run_tool(args, test::isolated_options(home_.path(), env));
    }

    void shoot(const std::vector<Shot>& shots, double lon = 8.5) const {
        for (const Shot& shot : shots) {
            const std::string path = photos_ / shot.path;
            fs::create_directories(fs::path(path).parent_path());
            test::ImageBuilder image;
            // The capture time needs two-digit seconds: 3 becomes "2021:05:06 10:00:03", 20 stays
            // "2021:05:06 10:00:20".
            image.capture_time("2021:05:06 10:00:" + std::string(shot.second < 10 ? "0" : "") +
                               std::to_string(shot.second));
            // A degree of latitude is taken as 111195 m, so 10 m north is about 0.00009 degrees,
            // latitude 47.00009. The heading goes in together with the position: a photo without
            // GPS has neither.
            if (shot.north_metres >= 0) image.position(47.0 + shot.north_metres / 111195.0, lon).direction(0);
            image.write(path);
        }
    }

    void shoot_two_drives() const {
        shoot({{"west/IMG_1.jpg", 0, 0},
               {"west/IMG_2.jpg", 1, 10},
               {"west/IMG_3.jpg", 2, 20},
               {"west/IMG_4.jpg", 3, 20}});
        shoot({{"east/IMG_5.jpg", 0, 0}, {"east/IMG_6.jpg", 1, 10}, {"east/IMG_7.jpg", 2, -1}}, 8.52);
    }

    ProgramResult preview(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"--advanced", "preview", "--import_path", photos_.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }

    // The size of the photos in megabytes, as the table gives it.
    std::string megabytes(const std::vector<std::string>& names) const {
        // Bytes are added up before rounding, so the total row need not equal the sum of the
        // rounded rows: two files of 4000 bytes give 0.01, though each alone gives 0.00. A
        // megabyte is 1,000,000 bytes here.
        std::uintmax_t bytes = 0;
        for (const std::string& name : names) bytes += fs::file_size(photos_ / name);
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(bytes) / 1e6);
        return text;
    }

    // Returns the text from the marker to the end, marker included, so an exact comparison also
    // proves that nothing follows the summary. Without the marker it returns an empty text,
    // because substr() would throw on npos, and the comparison then fails as a plain mismatch.
    std::string after(const std::string& text, const std::string& marker) const {
        const std::size_t at = text.find(marker);
        return at == std::string::npos ? "" : text.substr(at);
    }

    test::Devserver server_;
    test::TempDir home_;
    test::TempDir photos_;
    // Built from home_, so it has to be declared after it: members are initialised in the order of
    // declaration.
    test::EventFile events_{home_ / "events"};
};

// The steps build on each other: process writes the data, preview only looks at it, upload sends
// it, and a last preview sees the result. Moving a step changes the counts that later ones expect.
TEST_F(PreviewTest, ProcessEndsWithSummaryAndPreviewShowsWhatUploadSends) {
    shoot_two_drives();
    const ProgramResult processed = run({"process", "--import_path", photos_.path(), "--user_name", "alice"});
    ASSERT_EQ(processed.exit_status, 0) << processed.out << processed.err;
    // The summary comes after the messages the run always gave.
    const std::string summary = after(processed.out, "Summary: ");
    EXPECT_TRUE(contains(processed.out, "Process done.\nNo post processing action specified.\nSummary: "))
        << processed.out;
    // The numbers must add up: 7 found are 5 written and 2 left out. East comes before west
    // although west's photos were made first, and IMG_4 and IMG_7 are missing from the counts in
    // brackets.
    EXPECT_EQ(summary,
              "Summary: 7 images found, 5 written, 2 left out (duplicate 1, no position 1).\n"
              "Ready to upload: 2 sequences: east (2 images), west (3 images).\n"
              "Next: 1 images have no position; give them a GPS trace: vorlane_tools --advanced process "
              "--import_path " +
                  photos_.path() +
                  " --user_name alice --rerun --geotag_source gpx --geotag_source_path TRACE.gpx\n"
                  "Next: vorlane_tools --advanced preview --import_path " +
                  photos_.path() +
                  " --html preview.html to check them on a map, then vorlane_tools upload --import_path " +
                  photos_.path() + "\n");
    // Sign-in and process may have sent events already, so the preview is judged by the change of
    // this count, not by an empty list.
    const std::size_t events_after_process = events_.events().size();

    const std::string geojson = home_ / "out/preview.geojson";
    fs::create_directories(home_ / "out");
    const ProgramResult shown = preview({"--geojson", geojson});
    ASSERT_EQ(shown.exit_status, 0) << shown.out << shown.err;
    const std::string table_head = "Sequences to upload from " + photos_.path() +
                                   ":\n"
                                   "  #  folder  images  first capture        last capture           km    MB\n";
    // The lengths follow from the positions: east goes 10 m, 0.01 km, and west 20 m, 0.02 km,
    // which makes 0.03 in all. The sizes leave out IMG_4 and IMG_7, as they are not uploaded.
    EXPECT_EQ(
        shown.out,
        table_head + "  1  east         2  2021-05-06 10:00:00  2021-05-06 10:00:01  0.01  " +
            megabytes({"east/IMG_5.jpg", "east/IMG_6.jpg"}) +
            "\n"
            "  2  west         3  2021-05-06 10:00:00  2021-05-06 10:00:02  0.02  " +
            megabytes({"west/IMG_1.jpg", "west/IMG_2.jpg", "west/IMG_3.jpg"}) +
            "\n"
            "     total        5                                            0.03  " +
            megabytes({"east/IMG_5.jpg", "east/IMG_6.jpg", "west/IMG_1.jpg", "west/IMG_2.jpg", "west/IMG_3.jpg"}) +
            "\nLeft out: 2 images (duplicate 1, no position 1).\nGeoJSON written to " + geojson + "\n");
    EXPECT_EQ(events_.events().size(), events_after_process) << "the preview sent events";

    const Json collection = Json::parse(test::read_text_file(geojson));
    ASSERT_EQ(collection["type"], "FeatureCollection");
    // Keyed by folder and by file, so the checks below do not depend on the order of the features.
    // A repeated key would overwrite the earlier entry, so the sizes count distinct folders and
    // files.
    std::map<std::string, Json> lines, points;
    for (const Json& feature : collection["features"]) {
        const Json& p = feature["properties"];
        if (p["kind"] == "sequence") lines[p["folder"].get<std::string>()] = feature;
        if (p["kind"] == "image") points[p["file"].get<std::string>()] = feature;
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines["west"]["geometry"]["type"], "LineString");
    // Three points, not four: the duplicate IMG_4 is no part of the line, though it has a point of
    // its own further down.
    EXPECT_EQ(lines["west"]["geometry"]["coordinates"].size(), 3u);
    EXPECT_EQ(lines["west"]["properties"]["images"], 3);
    EXPECT_EQ(lines["west"]["properties"]["start"], "2021-05-06T10:00:00.000Z");
    EXPECT_EQ(lines["west"]["properties"]["end"], "2021-05-06T10:00:02.000Z");
    EXPECT_NEAR(lines["west"]["properties"]["length_km"].get<double>(), 0.02, 0.0005);
    EXPECT_EQ(lines["west"]["properties"]["bytes"], fs::file_size(photos_ / "west/IMG_1.jpg") +
                                                        fs::file_size(photos_ / "west/IMG_2.jpg") +
                                                        fs::file_size(photos_ / "west/IMG_3.jpg"));
    ASSERT_EQ(points.size(), 7u);
    // A photo to upload has a null reason. The duplicate is left out but keeps its place on the
    // map, while the photo without a position still has a feature, with null geometry.
    const struct {
        const char* file;
        const char* state;
        Json reason;
        bool placed;
    } cases[] = {
        {"west/IMG_1.jpg", "to upload", nullptr, true},
        {"west/IMG_4.jpg", "left out", "duplicate", true},
        {"east/IMG_6.jpg", "to upload", nullptr, true},
        {"east/IMG_7.jpg", "left out", "no position", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Json& point = points[c.file];
        EXPECT_EQ(point["properties"]["state"], c.state);
        EXPECT_EQ(point["properties"]["reason"], c.reason);
        EXPECT_EQ(point["geometry"].is_null(), !c.placed);
    }
    EXPECT_EQ(points["west/IMG_2.jpg"]["properties"]["capture_time"], "2021-05-06T10:00:01.000Z");
    EXPECT_EQ(points["west/IMG_2.jpg"]["properties"]["heading"], 0.0);
    EXPECT_EQ(points["west/IMG_2.jpg"]["properties"]["sequence"],
              points["west/IMG_1.jpg"]["properties"]["sequence"]);

    // What the preview announced is what upload sends: one archive per row, with its images.
    const ProgramResult uploaded = run({"upload", "--import_path", photos_.path()});
    ASSERT_EQ(uploaded.exit_status, 0) << uploaded.out << uploaded.err;
    const Json finished = server_.finished();
    ASSERT_EQ(finished.size(), 2u) << finished.dump();
    // This upload got no --user_name, and its hint says USER_NAME where the one from process said
    // alice. The counts are those of process plus 5 uploaded, and no hint to preview or upload
    // follows.
    EXPECT_EQ(after(uploaded.out, "Summary: "),
              "Summary: 7 images found, 5 written, 5 uploaded, 2 left out (duplicate 1, no position 1).\n"
              "Uploaded 2 sequences: east (2 images), west (3 images).\n"
              "Next: 1 images have no position; give them a GPS trace: vorlane_tools --advanced process "
              "--import_path " +
                  photos_.path() +
                  " --user_name USER_NAME --rerun --geotag_source gpx --geotag_source_path TRACE.gpx\n");

    // After the upload, 1 duplicate, 1 photo without position and 5 already sent make up the 7
    // left out, and no table is printed.
    const ProgramResult again = preview();
    EXPECT_EQ(again.out, "No sequence to upload under " + photos_.path() +
                             ".\nLeft out: 7 images (duplicate 1, no position 1, already uploaded 5).\n");
}

TEST_F(PreviewTest, ImagesOutsideTheTraceAreCountedAndTheSummaryPointsToTheOffset) {
    // No photo has GPS of its own, so positions can come from the trace alone. It runs from
    // 10:00:00 to 10:00:03: the shots at 0, 1 and 2 seconds lie within it, those at 20 and 30
    // outside.
    shoot({{"IMG_1.jpg", 0, -1},
           {"IMG_2.jpg", 1, -1},
           {"IMG_3.jpg", 2, -1},
           {"IMG_4.jpg", 20, -1},
           {"IMG_5.jpg", 30, -1}});
    test::write_text_file(home_ / "drive.gpx", R"(<?xml version="1.0"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>
<trkpt lat="47.0" lon="8.5"><time>2021-05-06T10:00:00Z</time></trkpt>
<trkpt lat="47.0001" lon="8.5"><time>2021-05-06T10:00:03Z</time></trkpt>
</trkseg></trk></gpx>
)");
    const ProgramResult processed =
        run({"--advanced", "process", "--import_path", photos_.path(), "--user_name", "alice", "--geotag_source",
             "gpx", "--geotag_source_path", home_ / "drive.gpx"});
    ASSERT_EQ(processed.exit_status, 0) << processed.out << processed.err;
    // The photos lie directly in the import folder, so the sequence is called ".". The hint
    // repeats the user name and trace path of this run, which leaves just the seconds to fill in.
    EXPECT_EQ(after(processed.out, "Summary: "),
              "Summary: 5 images found, 3 written, 2 left out (outside the trace 2).\n"
              "Ready to upload: 1 sequences: . (3 images).\n"
              "Next: 2 images lie outside the GPS trace; if the camera clock was off, process them again shifted "
              "by the clock difference in seconds (camera minus GPS): vorlane_tools --advanced process "
              "--import_path " +
                  photos_.path() +
                  " --user_name alice --rerun --geotag_source gpx "
                  "--geotag_source_path " +
                  home_ / "drive.gpx" +
                  " --offset_time SECONDS\n"
                  "Next: vorlane_tools --advanced preview --import_path " +
                  photos_.path() +
                  " --html preview.html to check them on a map, then vorlane_tools upload --import_path " +
                  photos_.path() + "\n");
    EXPECT_TRUE(contains(preview().out, "Left out: 2 images (outside the trace 2).\n"));

    // Processed again with the trace left out, the same images have no position at all.
    const ProgramResult without_trace =
        run({"process", "--import_path", photos_.path(), "--user_name", "alice", "--rerun"});
    EXPECT_TRUE(contains(preview().out, "Left out: 5 images (no position 5).\n")) << without_trace.out;
}

TEST_F(PreviewTest, UploadOfNothingStillSaysWhatIsLeftAndWhy) {
    shoot({{"IMG_1.jpg", 0, -1}, {"IMG_2.jpg", 1, -1}});
    run({"process", "--import_path", photos_.path(), "--user_name", "alice"});
    const ProgramResult uploaded = run({"upload", "--import_path", photos_.path()});
    EXPECT_EQ(uploaded.exit_status, 1);
    // The expected text begins with the end of the message before the summary, which fixes that
    // the summary follows directly even though upload fails with status 1.
    EXPECT_TRUE(contains(uploaded.out,
                         "\"vorlane_tools process\" to add them\nSummary: 2 images found, 0 written, "
                         "0 uploaded, 2 left out (no position 2).\n"))
        << uploaded.out;
    EXPECT_TRUE(server_.finished().empty());
}

TEST_F(PreviewTest, RefusesAMissingFolder) {
    const ProgramResult result = run({"--advanced", "preview", "--import_path", photos_ / "nowhere"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(contains(result.out, "does not exist")) << result.out;
}

}  // namespace
}  // namespace vorlane
