// Runs of the steps that work on several threads, against runs forced to one thread
// (VORLANE_THREADS=1): messages, warnings, events and progress bars come out as one image at a time
// gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/json_format.hpp"
#include "support/event_file.hpp"
#include "support/image_builder.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal_screen.hpp"
#include "support/terminal_session.hpp"
#include "support/test_paths.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using test::ProgramResult;

const char* const USER_CONFIG =
    "[alice]\nVORSettingsUsername = alice\nVORSettingsUserKey = key-of-alice\nuser_upload_token = t\n\n";

// A trace along the drive of make_drive: 47.0 N at 10:00:00 to 47.01 N at 10:01:00, along 8.5 E.
const char* const DRIVE_GPX = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
  <trk><trkseg>
    <trkpt lat="47.0" lon="8.5"><ele>400</ele><time>2021-05-06T10:00:00Z</time></trkpt>
    <trkpt lat="47.01" lon="8.5"><ele>410</ele><time>2021-05-06T10:01:00Z</time></trkpt>
  </trkseg></trk>
</gpx>
)";

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Two folders of a drive, with every kind of image a step fails on spread among good ones: no position,
// no capture time, not an image, cut short, a standing-still duplicate, and one whose earlier geotag
// record a failure now removes.
void make_drive(const std::string& dir) {
    for (int i = 0; i < 40; ++i) {
        const std::string folder = dir + (i < 25 ? "/a/" : "/b/");
        fs::create_directories(folder);
        const std::string path = folder + "IMG_" + two_digits(i) + ".jpg";
        test::ImageBuilder image;
        if (i % 9 != 4) image.capture_time("2021:05:06 10:00:" + two_digits(i));
        if (i % 7 != 3) image.position(47.0 + (i == 21 ? 20 : i) * 0.0002, 8.5).direction(0);
        image.make("Cam").model("X1").write(path);
    }
    test::write_text_file(dir + "/a/IMG_05.jpg", "not a JPEG at all");
    const std::string whole = test::read_text_file(dir + "/b/IMG_30.jpg");
    test::write_text_file(dir + "/b/IMG_30.jpg", whole.substr(0, whole.size() / 3));
    const std::string earlier = dir + "/a/.vorlane/logs/IMG_10";
    fs::create_directories(earlier);
    test::write_text_file(earlier + "/geotag_process.json", R"({"VORLatitude": 1.0})");
    test::write_text_file(earlier + "/geotag_process_success", "");
    test::write_text_file(dir + "/drive.gpx", DRIVE_GPX);
}

// Output with the run's folder and the random ids replaced, so that two runs can be compared.
std::string normalized(std::string text, const std::string& dir) {
    for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at))
        text.replace(at, dir.size(), "<dir>");
    static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    static const std::regex stamp("\"VORSettingsDate\":\"[^\"]*\"|_history/[0-9_]+");
    return std::regex_replace(std::regex_replace(text, uuid, "<uuid>"), stamp, "<time>");
}

struct StepRun {
    ProgramResult result;
    std::string events;
};

// `batch_size`: the images made durable together, when not the program's own choice.
StepRun run_on_drive(const test::TempDir& home, const std::string& dir, const Args& args, const char* threads,
                     const std::optional<std::string>& batch_size = std::nullopt) {
    const test::EventFile events(dir + ".events");
    Args full = args;
    for (std::string& arg : full)
        if (arg.starts_with("<dir>")) arg.replace(0, 5, dir);
    StepRun run;
    run.result = test::run_tool(full, test::isolated_options(home.path(), {{"NODE_CHANNEL_FD", events.channel()},
                                                                           {"VORLANE_THREADS", threads},
                                                                           {"VORLANE_BATCH_SIZE", batch_size}}));
    for (const Json& event : events.events()) run.events += json_compact_text(event) + "\n";
    run.result.out = normalized(run.result.out, dir);
    run.result.err = normalized(run.result.err, dir);
    run.events = normalized(run.events, dir);
    return run;
}

class OrderedOutputTest : public testing::Test {
protected:
    void SetUp() override { test::write_text_file(home_ / "config", USER_CONFIG); }

    test::TempDir home_;
    test::TempDir dir_;
};

// A front end pairs an error event with the result that follows it.
TEST_F(OrderedOutputTest, AnErrorEventComesAfterTheResultsOfTheImagesBeforeIt) {
    const std::string images = dir_ / "images";
    fs::create_directories(images);
    test::ImageBuilder().capture_time("2021:05:06 10:00:00").position(47.0, 8.5).write(images + "/a.jpg");
    test::ImageBuilder().capture_time("2021:05:06 10:00:01").write(images + "/b.jpg");
    const StepRun run =
        run_on_drive(home_, images, {"--advanced", "extract_geotag_data", "--import_path", "<dir>"}, "4");
    ASSERT_EQ(run.result.exit_status, 0) << run.result.out << run.result.err;
    const std::regex order(
        "\\{\"type\":\"geotag_process\",\"payload\":\\{\"image\":\"<dir>/a.jpg\",\"status\":\"success\"[^\n]*\n"
        "\\{\"type\":\"error\",\"payload\":\\{\"message\":\"Error, <dir>/b.jpg image latitude[^\n]*\n"
        "\\{\"type\":\"geotag_process\",\"payload\":\\{\"image\":\"<dir>/b.jpg\",\"status\":\"failed\"[^\n]*\n");
    EXPECT_TRUE(std::regex_match(run.events, order)) << run.events;
}

TEST_F(OrderedOutputTest, EveryParallelStepSaysWhatARunOfOneThreadSays) {
    const struct {
        const char* name;
        Args args;
        const char* failure;  // a message that shows the run met the failures it is made for
    } cases[] = {
        {"process from EXIF",
         {"process", "--import_path", "<dir>", "--user_name", "alice", "--verbose", "--rerun"},
         "Warning, geotag_process in this run has failed"},
        {"process against a trace, overwriting EXIF tags",
         {"process", "--advanced", "--import_path", "<dir>", "--user_name", "alice", "--rerun", "--verbose",
          "--geotag_source", "gpx", "--geotag_source_path", "<dir>/drive.gpx", "--overwrite_all_EXIF_tags"},
         "Error, capture time could not be extracted for image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string one = dir_ / (std::string(c.name) + " one");
        const std::string many = dir_ / (std::string(c.name) + " many");
        make_drive(one);
        make_drive(many);
        const StepRun single = run_on_drive(home_, one, c.args, "1");
        const StepRun parallel = run_on_drive(home_, many, c.args, "4");
        EXPECT_EQ(single.result.exit_status, 0) << single.result.out << single.result.err;
        // The runs did meet the failures they are made for.
        EXPECT_TRUE(test::contains(single.result.out, c.failure)) << single.result.out;
        EXPECT_TRUE(test::contains(single.result.err, "required geotag_process failed")) << single.result.err;
        EXPECT_TRUE(test::contains(single.events, "\"type\":\"error\"")) << single.events;
        EXPECT_EQ(parallel.result.exit_status, single.result.exit_status);
        EXPECT_EQ(parallel.result.out, single.result.out);
        EXPECT_EQ(parallel.result.err, single.result.err);
        EXPECT_EQ(parallel.events, single.events);
    }
}

// The names of the files under a folder with a hash of their contents, and the names of its folders.
std::map<std::string, std::string> files_under(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        files[name] = entry.is_directory()
                          ? "folder"
                          : std::to_string(std::hash<std::string>{}(test::read_text_file(entry.path().string())));
    }
    return files;
}

// The tools that rewrite photos outside the steps say, and leave, what a run of one image at a time does,
// with several batches of files, also when a run ends at an image it cannot read.
TEST_F(OrderedOutputTest, PhotoRewritingToolsSayAndWriteWhatARunOfOneThreadDoes) {
    std::string rows;
    for (int i = 0; i < 40; ++i) {
        if (i % 11 == 2) continue;  // no row
        rows += "IMG_" + two_digits(i) + ".jpg,47." + two_digits(i) + ",8.6,road " + std::to_string(i) + "," +
                (i == 17 ? "wide" : std::to_string(i % 3)) + "\n";
    }
    const Args csv_import = {
        "--advanced",        "process_csv", "--import_path",     "<dir>",     "--csv_path",         "<dir>.csv",
        "--filename_column", "1",           "--latitude_column", "2",         "--longitude_column", "3",
        "--meta_columns",    "4,5",         "--meta_names",      "road,lane", "--meta_types",       "string,long"};
    Args keeping_originals = csv_import;
    keeping_originals.push_back("--keep_original");
    const struct {
        const char* name;
        Args args;
        bool whole_images;                 // without the two images that are not whole
        const char* said;                  // a message that shows the run met what it is made for
        const char* not_a_jpeg = nullptr;  // an image made into a file that is no JPEG
    } cases[] = {
        {"missing positions",
         {"--advanced", "interpolate", "--data", "missing_gps", "--import_path", "<dir>", "--verbose"},
         true,
         "does not have captured time"},
        {"identical times",
         {"--advanced", "interpolate", "--data", "identical_timestamps", "--import_path", "<dir>"},
         true,
         "Capture could not be extracted"},
        {"csv rows", csv_import, true, "no entry found in csv file"},
        {"csv rows up to an image that is no JPEG", csv_import, false, "could not be read for image"},
        // The last image with a row in the first folder is no JPEG: the run ends there, before the next folder's
        // images, which run beside it, are given a folder of processed copies.
        {"csv rows into processed copies up to an image that is no JPEG", keeping_originals, true,
         "could not be read for image", "a/IMG_23.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string one = dir_ / (std::string(c.name) + " one");
        const std::string many = dir_ / (std::string(c.name) + " many");
        for (const std::string& dir : {one, many}) {
            make_drive(dir);
            fs::remove(dir + "/drive.gpx");
            fs::remove_all(dir + "/a/.vorlane");
            if (c.whole_images) {
                fs::remove(dir + "/a/IMG_05.jpg");
                fs::remove(dir + "/b/IMG_30.jpg");
            }
            if (c.not_a_jpeg) test::write_text_file(dir + "/" + c.not_a_jpeg, "not a JPEG at all");
            test::write_text_file(dir + ".csv", rows);
        }
        const std::map<std::string, std::string> before = files_under(one);
        const StepRun single = run_on_drive(home_, one, c.args, "1");
        const StepRun parallel = run_on_drive(home_, many, c.args, "4", "7");
        EXPECT_EQ(single.result.exit_status, c.whole_images && !c.not_a_jpeg ? 0 : 1)
            << single.result.out << single.result.err;
        EXPECT_TRUE(test::contains(single.result.out + single.result.err, c.said))
            << single.result.out << single.result.err;
        EXPECT_EQ(parallel.result.exit_status, single.result.exit_status);
        EXPECT_EQ(parallel.result.out, single.result.out);
        EXPECT_EQ(parallel.result.err, single.result.err);
        EXPECT_EQ(parallel.events, single.events);
        const std::map<std::string, std::string> written = files_under(one);
        EXPECT_NE(written, before);
        EXPECT_EQ(files_under(many), written);
    }
}

// On a terminal, every message has a line of its own and every bar is left once, at its end, before the
// step's closing line.
TEST_F(OrderedOutputTest, OnATerminalMessagesKeepTheirLinesAndBarsEndOnce) {
    const std::string drive = dir_ / "drive";
    make_drive(drive);
    const Args args = {test::tools_binary(), "process", "--import_path", drive,
                       "--user_name",        "alice",   "--verbose"};
    test::TerminalSession terminal(args, test::isolated_options(home_.path(), {{"VORLANE_THREADS", "4"}}).env);
    ASSERT_EQ(terminal.wait(120), 0) << terminal.output();
    const std::vector<std::string> screen = test::terminal_screen(terminal.raw_output());

    // What a run without a terminal writes, line for line, is on the screen in the same order.
    fs::remove_all(drive);
    make_drive(drive);
    const ProgramResult plain =
        test::run_tool({"process", "--import_path", drive, "--user_name", "alice", "--verbose"},
                       test::isolated_options(home_.path(), {{"VORLANE_THREADS", "4"}}));
    const auto lines_of = [](const std::string& text) {
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            if (end > start) lines.push_back(text.substr(start, end - start));
        return lines;
    };
    const std::vector<std::string> expected = lines_of(plain.out);
    const std::vector<std::string> warnings = lines_of(plain.err);
    ASSERT_FALSE(warnings.empty());
    std::vector<std::string> shown_messages;
    std::vector<std::string> bars;
    static const std::regex bar_line("([A-Za-z ]+): +([0-9]+)%\\|.*");
    for (const std::string& line : screen) {
        std::smatch bar;
        if (std::regex_match(line, bar, bar_line)) {
            bars.push_back(line);
            EXPECT_EQ(bar[2], "100") << line;
        } else if (!line.empty() && std::find(warnings.begin(), warnings.end(), line) == warnings.end()) {
            shown_messages.push_back(line);
        }
    }
    EXPECT_EQ(shown_messages, expected) << terminal.output();
    EXPECT_GE(bars.size(), 5u) << terminal.output();
    // A step's bars end before its closing line.
    for (size_t i = 1; i < screen.size(); ++i) {
        EXPECT_FALSE(screen[i - 1] == "Sub process ended" && std::regex_match(screen[i], bar_line))
            << screen[i] << "\n in\n"
            << terminal.output();
    }
}

}  // namespace
}  // namespace vorlane
