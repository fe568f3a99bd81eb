// Kills of exif_insert at random moments while it rewrites the photos of a folder, of process --rerun while
// it records a new sequencing and its descriptions, and of upload while it records a sequence the service
// has finished.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "exif/exif_read.hpp"
#include "exif/jpeg_exif.hpp"
#include "log_store/processing.hpp"
#include "support/devserver.hpp"
#include "support/exiftool.hpp"
#include "support/image_builder.hpp"
#include "support/processed_images.hpp"
#include "support/processes.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::read_text_file;

constexpr int IMAGES = 1000;
constexpr int KILLS = 30;
constexpr std::uint32_t SEED = 20261215;

// What a photo may be at any moment: untouched, or a whole JPEG with the original's image data whose
// description is the one its property file records. Returns what is wrong, or empty.
std::string check_photo(const std::string& path, const std::string& original) {
    const std::string bytes = read_text_file(path);
    if (bytes == original) return {};
    try {
        parse_jpeg_header(bytes);
    } catch (const std::exception& error) {
        return path + " is damaged: " + error.what();
    }
    if (test::without_exif_segment(bytes) != test::without_exif_segment(original))
        return path + " lost its image data";
    const std::string property_file = log_rootpath(path) + "/vorlane_image_description.json";
    if (!test::file_exists(property_file)) return path + " was rewritten, but its property file is missing";
    const Json described = Json::parse(ExifRead(path).extract_image_description(), nullptr, false);
    if (described != load_json(property_file)) return path + " carries another description than its property file";
    return {};
}

TEST(CrashConsistencyTest, KilledRewritesLeaveEveryPhotoWholeAndARerunFinishesTheRest) {
    test::TempDir home;
    test::TempDir dir;
    test::ImageBuilder().capture_time("2021:05:06 10:11:12").position(47.5, 8.25).make("Cam").write(dir / "seed");
    const std::string original = read_text_file(dir / "seed");
    fs::remove(dir / "seed");
    std::vector<std::string> photos;
    for (int i = 0; i < IMAGES; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
        photos.push_back(dir / name);
        test::write_text_file(photos.back(), original);
        create_and_log_process(photos.back(), USER_PROCESS, ProcessStatus::success,
                               Json{{"VORSettingsUsername", "alice"}, {"VORSettingsUserKey", "k"}});
        create_and_log_process(
            photos.back(), GEOTAG_PROCESS, ProcessStatus::success,
            Json{{"VORLatitude", 47.5}, {"VORLongitude", 8.25}, {"VORCaptureTime", "2021_05_06_10_11_12_000"}});
        create_and_log_process(photos.back(), SEQUENCE_PROCESS, ProcessStatus::success,
                               Json{{"VORSequenceUUID", "s"}});
    }
    const std::vector<std::string> argv = {test::tools_binary(), "--advanced", "exif_insert", "--import_path",
                                           dir.path()};
    // Batches of 128 photos: the run has eight, and the kills land between them as well as inside them.
    const std::map<std::string, std::optional<std::string>> env = {{"HOME", home.path()},
                                                                   {"GLOBAL_CONFIG_FILEPATH", home / "config"},
                                                                   {"NODE_CHANNEL_FD", std::nullopt},
                                                                   {"VORLANE_BATCH_SIZE", "128"}};
    const auto done = [&] {
        int count = 0;
        for (const std::string& photo : photos)
            count += process_status(photo, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::success);
        return count;
    };

    // Photos are written in batches: their new files first, beside them, then all put in place at once,
    // then recorded. The kills land at the three moments in turn, each found by what the run leaves in the
    // folder rather than by the clock, so they land there however fast or loaded the machine is: while
    // new files are being written, once some of them are being put in place, and while photos are being
    // recorded. A short random delay after each spreads them over what follows.
    const auto files_being_written = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            count += entry.path().filename().string().find(".tmp-") != std::string::npos;
        return count;
    };
    enum Moment { WRITING, PUTTING_IN_PLACE, RECORDING };
    // Waits until the run reaches the moment; false when it ended first.
    const auto reached = [&](pid_t run, Moment moment, int how_far) {
        const int done_before = done();
        int most_written = 0;
        while (!test::program_has_ended(run)) {
            const int written = files_being_written();
            most_written = std::max(most_written, written);
            if (moment == WRITING && written >= how_far) return true;
            // Fewer new files than before: they are being put in place, or (seen between two looks) all are
            // in place and the photos are being recorded; either way the run has not ended yet.
            if (moment == PUTTING_IN_PLACE && most_written > 0 && written < most_written) return true;
            if (moment == RECORDING && done() >= done_before + how_far) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return false;
    };
    std::mt19937 random(SEED);
    int kills = 0;
    int kills_after_recording = 0;  // kills of runs that had recorded photos already
    for (int attempt = 0; kills < KILLS && done() < IMAGES && attempt < 3 * KILLS; ++attempt) {
        // Most kills land in the writing, which loses the batch being written; the few that land later let
        // photos in, and more of them would leave nothing for the rerun.
        static constexpr Moment ROUND[] = {WRITING, WRITING, WRITING,   PUTTING_IN_PLACE, WRITING,
                                           WRITING, WRITING, RECORDING, WRITING,          WRITING};
        const Moment moment = ROUND[kills % std::size(ROUND)];
        const int how_far = std::uniform_int_distribution<int>(1, 24)(random);
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 5000)(random));
        const int recorded_before = done();
        const pid_t run = test::start_program(argv, env);
        if (!reached(run, moment, how_far)) continue;  // fewer photos were left than the moment needs
        std::this_thread::sleep_for(delay);
        test::kill_program(run);
        ++kills;
        kills_after_recording += done() > recorded_before;
        for (const std::string& photo : photos) {
            const std::string problem = check_photo(photo, original);
            ASSERT_TRUE(problem.empty()) << "after kill " << kills << ": " << problem;
        }
    }
    EXPECT_GE(kills, KILLS / 2) << "the runs finished before most kills";
    EXPECT_GE(kills_after_recording, 3) << "too few kills landed once photos were being recorded";
    EXPECT_LT(done(), IMAGES) << "the kills left nothing for the rerun";

    EXPECT_EQ(test::wait_program(test::start_program(argv, env)), 0);
    EXPECT_EQ(done(), IMAGES);
    for (const std::string& photo : photos) {
        EXPECT_NE(read_text_file(photo), original) << photo;
        const std::string problem = check_photo(photo, original);
        EXPECT_TRUE(problem.empty()) << problem;
    }
    // The temporary files of the killed runs are gone with them.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// Kills of process --rerun while it records a new sequencing, writes descriptions and flushes batches of
// records, then one plain process: every photo carries the description its property file records, with
// the sequence id its sequence record and its upload parameters hold, and no temporary file is left.
TEST(CrashConsistencyTest, KilledRerunsOfProcessAreMadeWholeByTheNextRun) {
    constexpr int PHOTOS = 150;  // more than one batch of descriptions
    constexpr int RERUN_KILLS = 6;
    test::TempDir home;
    test::TempDir dir;
    test::write_text_file(home / "config",
                          "[alice]\nVORSettingsUsername = alice\nVORSettingsUserKey = key-of-alice\n"
                          "user_upload_token = token-of-alice\n\n");
    std::vector<std::string> photos;
    for (int i = 0; i < PHOTOS; ++i) {
        char name[32], time[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
        std::snprintf(time, sizeof time, "2021:05:06 10:%02d:%02d", i / 60, i % 60);
        photos.push_back(dir / name);
        test::ImageBuilder()
            .capture_time(time)
            .position(47.0 + i * 10.0 / 111195.0, 8.5)
            .make("Cam")
            .write(photos.back());
    }
    const auto process = [&](bool rerun) {
        std::vector<std::string> argv = {test::tools_binary(), "process",     "--import_path",
                                         dir.path(),           "--user_name", "alice"};
        if (rerun) argv.push_back("--rerun");
        return test::start_program(argv, {{"HOME", home.path()},
                                          {"GLOBAL_CONFIG_FILEPATH", home / "config"},
                                          {"NODE_CHANNEL_FD", std::nullopt},
                                          {"TZ", "UTC"}});
    };
    ASSERT_EQ(test::wait_program(process(false)), 0);

    const auto member_of = [](const std::string& image, const char* process, const char* member) {
        const Json record = load_json(log_rootpath(image) + "/" + process + ".json");
        return record.is_object() && record.contains(member) ? record[member] : Json();
    };
    const auto temporary_names_in = [](const std::string& folder) {
        int count = 0;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored))
            count += entry.path().filename().string().find(".tmp-") != std::string::npos;
        return count;
    };
    // The moments are found from the folder: a batch of records waiting for its flush in the log root of
    // the last photo, which every batch of every step reaches; the first photo sequenced anew; the first
    // photo described anew (the later batches of descriptions still to come).
    enum Moment { FLUSHING, SEQUENCED, DESCRIBING };
    const auto reached = [&](pid_t run, Moment moment, const Json& sequence_before, const Json& described_before) {
        while (!test::program_has_ended(run)) {
            if (moment == FLUSHING && temporary_names_in(log_rootpath(photos.back())) > 0) return true;
            if (moment == SEQUENCED &&
                member_of(photos.front(), SEQUENCE_PROCESS, "VORSequenceUUID") != sequence_before)
                return true;
            if (moment == DESCRIBING &&
                member_of(photos.front(), IMAGE_DESCRIPTION_PROCESS, "VORPhotoUUID") != described_before)
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return false;
    };
    std::mt19937 random(SEED);
    int kills = 0;
    for (int attempt = 0; kills < RERUN_KILLS && attempt < 2 * RERUN_KILLS; ++attempt) {
        const Moment moment = static_cast<Moment>(attempt % 3);
        const Json sequence_before = member_of(photos.front(), SEQUENCE_PROCESS, "VORSequenceUUID");
        const Json described_before = member_of(photos.front(), IMAGE_DESCRIPTION_PROCESS, "VORPhotoUUID");
        const pid_t run = process(true);
        if (!reached(run, moment, sequence_before, described_before)) continue;
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        test::kill_program(run);
        ++kills;
    }
    EXPECT_GE(kills, RERUN_KILLS / 2) << "the runs finished before most kills";

    ASSERT_EQ(test::wait_program(process(false)), 0);
    for (const std::string& photo : photos) {
        SCOPED_TRACE(photo);
        const Json recorded = load_json(log_rootpath(photo) + "/vorlane_image_description.json");
        ASSERT_TRUE(process_status(photo, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::success));
        EXPECT_EQ(Json::parse(ExifRead(photo).extract_image_description(), nullptr, false), recorded);
        const Json sequence = member_of(photo, SEQUENCE_PROCESS, "VORSequenceUUID");
        EXPECT_EQ(recorded.value("VORSequenceUUID", Json()), sequence);
        EXPECT_EQ(member_of(photo, UPLOAD_PARAMS_PROCESS, "key"), sequence);
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// The names of the entries of a zip archive.
std::vector<std::string> archive_names(const std::string& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) throw std::runtime_error("cannot open the archive " + path);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    zip_discard(archive);
    return names;
}

bool in_log_root(const std::string& image, const char* name) {
    return test::file_exists(log_rootpath(image) + "/" + name);
}

TEST(CrashConsistencyTest, UploadKilledWhileRecordingAFinishedSequenceSendsNoImageTwice) {
    constexpr int SEQUENCES = 3;
    constexpr int IMAGES_PER_SEQUENCE = 60;
    constexpr int UPLOAD_KILLS = 12;
    test::TempDir home;
    test::TempDir dir;
    test::Devserver server({"--user", "alice@example.com:secret:1001"});
    auto env = server.environment();
    env["TMPDIR"] = home.path();
    env["VORLANE_RETRY_BASE_DELAY"] = "0.01";
    const test::RunOptions options = test::isolated_options(home.path(), env);
    const auto signed_in = test::run_tool({"--advanced", "authenticate", "--user_name", "alice", "--user_email",
                                           "alice@example.com", "--user_password", "secret"},
                                          options);
    ASSERT_EQ(signed_in.exit_status, 0) << signed_in.out << signed_in.err;

    // Images named apart across the sequences, each left upload_failed by an earlier attempt, so that a
    // run stopped between the two upload markers would show.
    std::vector<std::string> images;
    for (int s = 0; s < SEQUENCES; ++s) {
        for (int i = 0; i < IMAGES_PER_SEQUENCE; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "s%d/s%d_IMG_%03d.jpg", s, s, i);
            images.push_back(dir / name);
            test::write_processed_image({.path = images.back(), .sequence = "seq-" + std::to_string(s)});
            create_upload_log(images.back(), UPLOAD_FAILED_MARKER);
        }
    }
    const std::vector<std::string> argv = {
        test::tools_binary(), "upload", "--import_path",  dir.path(), "--advanced",
        "--number_threads",   "2",      "--max_attempts", "2"};
    std::map<std::string, std::optional<std::string>> run_env = options.env;

    // The moments of recording a finished sequence, found from what the run leaves beside one image of it:
    // its upload_success marker, its file handle recorded for the finishing call, its finished record.
    const char* const MOMENTS[] = {UPLOAD_SUCCESS_MARKER, UPLOAD_HANDLE_RECORD, UPLOAD_FINISHED_RECORD};
    const auto reached = [&](pid_t run, const std::string& image, const char* sign) {
        while (!test::program_has_ended(run)) {
            if (in_log_root(image, sign)) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return false;
    };
    const auto both_markers = [&] {
        std::vector<std::string> found;
        for (const std::string& image : images) {
            if (in_log_root(image, UPLOAD_SUCCESS_MARKER) && in_log_root(image, UPLOAD_FAILED_MARKER))
                found.push_back(image);
        }
        return found;
    };
    std::mt19937 random(SEED);
    int kills = 0;
    for (int attempt = 0; kills < UPLOAD_KILLS && attempt < 3 * UPLOAD_KILLS; ++attempt) {
        // One image not uploaded yet that does not show the sign of the moment already.
        const char* moment = MOMENTS[attempt % std::size(MOMENTS)];
        std::vector<std::string> waiting;
        for (const std::string& image : images) {
            if (!in_log_root(image, UPLOAD_SUCCESS_MARKER) && !in_log_root(image, moment))
                waiting.push_back(image);
        }
        if (waiting.empty()) continue;
        const std::string watched = waiting[std::uniform_int_distribution<size_t>(0, waiting.size() - 1)(random)];
        const pid_t run = test::start_program(argv, run_env);
        if (!reached(run, watched, moment)) continue;
        test::kill_program(run);
        ++kills;
        EXPECT_EQ(both_markers(), std::vector<std::string>{}) << "after kill " << kills;
    }
    EXPECT_GE(kills, UPLOAD_KILLS / 2) << "the runs finished before most kills";

    const pid_t last = test::start_program(argv, run_env);
    EXPECT_EQ(test::wait_program(last), 0);

    // Every image is in exactly one finished sequence, and marked so.
    std::map<std::string, int> finished_in;
    for (const Json& finished : server.finished()) {
        const std::string archive =
            server.data_dir() + "/uploads/" + finished["file_handle"].get<std::string>() + ".zip";
        for (const std::string& name : archive_names(archive)) ++finished_in[name];
    }
    for (const std::string& image : images) {
        SCOPED_TRACE(image);
        EXPECT_EQ(finished_in[fs::path(image).filename().string()], 1);
        EXPECT_TRUE(in_log_root(image, UPLOAD_SUCCESS_MARKER));
        EXPECT_TRUE(in_log_root(image, UPLOAD_FINALIZED_MARKER));
        EXPECT_FALSE(in_log_root(image, UPLOAD_FAILED_MARKER));
    }
    EXPECT_EQ(finished_in.size(), images.size());
}

}  // namespace
}  // namespace vorlane
