#include "base/file_io.hpp"

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::read_text_file;
using test::TempDir;
using test::write_text_file;

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FileIoTest, FailedAtomicWriteLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    write_text_file(dir / "photo.jpg", "old bytes");
    // The tail to copy is missing: the write fails after the temporary file was made.
    EXPECT_THROW(write_file_atomically(dir / "photo.jpg", "head", dir / "missing.jpg", 0), std::runtime_error);
    // The tail is shorter than the offset.
    write_text_file(dir / "short.jpg", "ab");
    EXPECT_THROW(write_file_atomically(dir / "photo.jpg", "head", dir / "short.jpg", 5), std::runtime_error);
    EXPECT_EQ(read_text_file(dir / "photo.jpg"), "old bytes");
    // The rename fails: a folder stands where the file should go.
    fs::create_directory(dir / "taken");
    EXPECT_THROW(write_file_atomically(dir / "taken", "data", true), std::runtime_error);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"photo.jpg", "short.jpg", "taken"}));
    EXPECT_TRUE(fs::is_empty(dir / "taken"));
}

TEST(FileIoTest, ExistenceTestsSayWhetherTheyFollowLinks) {
    TempDir dir;
    write_text_file(dir / "file", "x");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "folder", dir / "link_to_folder");
    fs::create_symlink(dir / "gone", dir / "dangling");
    const struct {
        const char* name;
        bool exists_following, exists_not_following, folder, regular_file;
    } cases[] = {
        {"file", true, true, false, true},           {"folder", true, true, true, false},
        {"link_to_folder", true, true, true, false}, {"dangling", false, true, false, false},
        {"missing", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        EXPECT_EQ(exists_following_links(path), c.exists_following);
        EXPECT_EQ(exists_not_following_links(path), c.exists_not_following);
        EXPECT_EQ(is_folder_following_links(path), c.folder);
        EXPECT_EQ(is_regular_file_following_links(path), c.regular_file);
    }
}

}  // namespace
}  // namespace vorlane
