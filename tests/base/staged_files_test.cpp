#include "base/staged_files.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

using test::names_in;

namespace fs = std::filesystem;
using test::read_text_file;

// Staged files leave their targets as they were until the commit, which puts every one in place.
TEST(StagedFilesTest, CommitPutsEveryFileInPlaceAcrossFolders) {
    const test::TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    test::write_text_file(dir / "a/one.jpg", "old one");
    const std::vector<StagedFile> staged = {
        stage_file(dir / "a/one.jpg", "new one"), stage_file(dir / "a/two.jpg", "new two"),
        stage_file(dir / "b/three.jpg", "head+", OpenFile(dir / "a/one.jpg"), 4)};
    EXPECT_EQ(read_text_file(dir / "a/one.jpg"), "old one");
    EXPECT_FALSE(fs::exists(dir / "a/two.jpg"));

    EXPECT_EQ(commit_staged_files(staged), std::vector<std::string>(3));
    EXPECT_EQ(read_text_file(dir / "a/one.jpg"), "new one");
    EXPECT_EQ(read_text_file(dir / "a/two.jpg"), "new two");
    EXPECT_EQ(read_text_file(dir / "b/three.jpg"), "head+one");
    EXPECT_EQ(names_in(dir / "a"), (std::vector<std::string>{"one.jpg", "two.jpg"}));
    EXPECT_EQ(names_in(dir / "b"), std::vector<std::string>{"three.jpg"});
}

// One file that cannot be put in place is reported in its place in the list and leaves no temporary
// file; the others are committed all the same. A single file is committed too.
TEST(StagedFilesTest, AFileThatCannotBePutInPlaceIsReportedAndRemoved) {
    const test::TempDir dir;
    fs::create_directories(dir / "taken/inside");  // a folder that is not empty cannot be replaced by a file
    const std::vector<StagedFile> staged = {stage_file(dir / "first.jpg", "1"), stage_file(dir / "taken", "2"),
                                            stage_file(dir / "last.jpg", "3")};
    const std::vector<std::string> errors = commit_staged_files(staged);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "");
    EXPECT_TRUE(test::contains(errors[1], "cannot replace " + (dir / "taken"))) << errors[1];
    EXPECT_EQ(errors[2], "");
    EXPECT_EQ(read_text_file(dir / "first.jpg"), "1");
    EXPECT_EQ(read_text_file(dir / "last.jpg"), "3");
    EXPECT_TRUE(fs::is_directory(dir / "taken/inside"));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"first.jpg", "last.jpg", "taken"}));

    EXPECT_EQ(commit_staged_files({stage_file(dir / "first.jpg", "again")}), std::vector<std::string>(1));
    EXPECT_EQ(read_text_file(dir / "first.jpg"), "again");
    EXPECT_TRUE(commit_staged_files({}).empty());

    // Told to stop at the first failure, the files after it stay as they were.
    const std::vector<std::string> stopped = commit_staged_files(
        {stage_file(dir / "first.jpg", "4"), stage_file(dir / "taken", "5"), stage_file(dir / "last.jpg", "6")},
        FolderFlush::Each, AfterFailure::stop);
    ASSERT_EQ(stopped.size(), 3u);
    EXPECT_EQ(stopped[0], "");
    EXPECT_TRUE(test::contains(stopped[1], "cannot replace " + (dir / "taken"))) << stopped[1];
    EXPECT_NE(stopped[2], "");
    EXPECT_EQ(read_text_file(dir / "first.jpg"), "4");
    EXPECT_EQ(read_text_file(dir / "last.jpg"), "3");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"first.jpg", "last.jpg", "taken"}));
}

// A file made from the one it replaces takes all its bytes from that file as it was opened, and is put in
// place only while the path still names that file: another program's file put there, or a change made to
// it, meanwhile stays as it is, and the staged file is removed.
TEST(StagedFilesTest, AFileChangedAfterItWasReadIsNotReplaced) {
    const test::TempDir dir;
    const std::string photo = dir / "photo.jpg";
    const std::string other = dir / "other.jpg";
    const struct {
        const char* name;
        std::function<void()> change;
        std::string left;
    } cases[] = {
        {"replaced",
         [&] {
             test::write_text_file(other, "another run's photo");
             fs::rename(other, photo);
         },
         "another run's photo"},
        {"written in place", [&] { std::ofstream(photo, std::ios::app) << " and more"; },
         "old image data and more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_text_file(photo, "old image data");
        StagedFile staged;
        {
            const OpenFile source(photo);
            c.change();
            staged = stage_file(photo, "new head|", source, 4);
        }
        EXPECT_EQ(read_text_file(staged.temporary), "new head|image data");
        const std::vector<std::string> errors = commit_staged_files({staged});
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(test::contains(errors[0], photo + " was changed by another program")) << errors[0];
        EXPECT_EQ(read_text_file(photo), c.left);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"photo.jpg"});
    }
    // Unchanged, it is replaced; made for another path, it is put there whatever happens to its source.
    test::write_text_file(photo, "old image data");
    StagedFile copy;
    {
        const OpenFile source(photo);
        EXPECT_EQ(commit_staged_files({stage_file(photo, "new|", source, 4)}), std::vector<std::string>(1));
        copy = stage_file(dir / "copy.jpg", "copy|", source, 4);
    }
    EXPECT_EQ(read_text_file(photo), "new|image data");
    EXPECT_EQ(commit_staged_files({copy}), std::vector<std::string>(1));
    EXPECT_EQ(read_text_file(dir / "copy.jpg"), "copy|image data");
}

TEST(StagedFilesTest, DiscardedFilesLeaveTheTargetAlone) {
    const test::TempDir dir;
    test::write_text_file(dir / "photo.jpg", "old");
    discard_staged_file(stage_file(dir / "photo.jpg", "new"));
    EXPECT_EQ(read_text_file(dir / "photo.jpg"), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"photo.jpg"});
}

}  // namespace
}  // namespace vorlane
