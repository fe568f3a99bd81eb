#include "log_store/import_path_lock.hpp"

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "support/processes.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::file_exists;
using test::read_text_file;
using test::TempDir;
using test::write_text_file;

// A second holder is told and stopped before anything under the folder changes; the lock goes with the
// first holder. A folder that is not there gets no lock and no folder.
TEST(ImportPathLockTest, OneRunAtATimeHoldsAnImportPath) {
    TempDir dir;
    write_text_file(dir / "IMG_1.jpg", "photo");
    {
        const ImportPathLock first(dir.path(), false);
        test::capture_stdout();
        EXPECT_THROW(ImportPathLock(dir.path(), false), RunStopped);
        const std::string told = test::captured_stdout();
        EXPECT_TRUE(test::contains(told, "Error, another run is working on import path " + dir.path())) << told;
        EXPECT_EQ(read_text_file(dir / ".vorlane/run.lock"), std::to_string(::getpid()) + "\n");
    }
    EXPECT_FALSE(fs::exists(dir / ".vorlane"));  // the run that held the lock leaves nothing behind
    fs::create_directories(dir / ".vorlane/logs");
    EXPECT_NO_THROW(ImportPathLock(dir.path(), false));
    EXPECT_TRUE(fs::exists(dir / ".vorlane/logs"));
    EXPECT_NO_THROW(ImportPathLock(dir / "missing", false));
    EXPECT_NO_THROW(ImportPathLock(std::nullopt, false));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The mark of a killed run makes the next one remove the temporary files and folders that dead runs left
// anywhere under the import path, log and program folders included; a live run's files stay.
TEST(ImportPathLockTest, AfterAKilledRunTheTemporaryFilesOfDeadRunsAreRemoved) {
    TempDir dir;
    const std::string dead = std::to_string(test::pid_of_a_finished_process());
    const std::string own = std::to_string(::getpid());  // a killed run had this id before this one
    const std::string live = "1";
    const std::vector<std::string> left_overs = {
        ".vorlane/logs/IMG_1/.user_process.json.tmp-" + dead + "-Ab12Cd.tmp",
        ".vorlane/processed_images/.IMG_1.jpg.tmp-" + dead + "-Ab12Cd.tmp",
        "sub/.vorlane/logs/IMG_2/.geotag_process.json.tmp-" + own + "-xY34zW.tmp",
        ".IMG_1.jpg.tmp-" + dead + "-Ab12Cd.tmp",
        ".moved.tmp-" + dead + "-Qw12Er/inside.jpg",
    };
    const std::vector<std::string> kept = {
        "IMG_1.jpg", ".vorlane/logs/IMG_1/user_process_success", "sub/IMG_2.jpg",
        "sub/.vorlane/logs/IMG_2/.sequence_process.json.tmp-" + live + "-Ab12Cd.tmp",
        ".vorlane/logs/IMG_1/.notes.tmp-1x"};
    for (const auto& name : left_overs) write_text_file(dir / name, "part");
    for (const auto& name : kept) write_text_file(dir / name, "part");
    write_text_file(dir / ".vorlane/run.lock", dead + "\n");

    test::capture_stdout();
    { const ImportPathLock lock(dir.path(), true); }
    const std::string told = test::captured_stdout();
    for (const auto& name : left_overs) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(file_exists(dir / name));
        const std::string removed = dir / name.substr(0, name.find('/', name.find(".tmp-")));
        EXPECT_TRUE(test::contains(told, "Removed " + removed + ", a temporary file left by an interrupted run."));
    }
    EXPECT_FALSE(fs::exists(dir / (".moved.tmp-" + dead + "-Qw12Er")));
    for (const auto& name : kept) EXPECT_TRUE(file_exists(dir / name)) << name;
    EXPECT_FALSE(fs::exists(dir / ".vorlane/run.lock"));
}

}  // namespace
}  // namespace vorlane
