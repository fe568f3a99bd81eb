#include "base/file_io.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::names_in;

namespace fs = std::filesystem;
using test::read_text_file;
using test::TempDir;
using test::write_text_file;

unsigned mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sets the umask for one test and puts the old one back.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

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

// In a folder others can write to, a link planted under the name a temporary file would have must not
// make the program write through it: temporary files are created new, under unpredictable names.
TEST(FileIoTest, ALinkPlantedUnderATemporaryNameIsNeverWrittenThrough) {
    TempDir dir;
    const std::string victim = dir / "victim";
    write_text_file(victim, "precious");
    const std::string photo = dir / "photo.jpg";
    write_text_file(photo, "old");
    // The names temporary files had before: ".<name>.tmp-<pid>".
    fs::create_symlink(victim, dir / (".photo.jpg.tmp-" + std::to_string(::getpid())));

    write_file_atomically(photo, "new", true);
    write_file_atomically(photo, "head+", photo, 0, true);
    EXPECT_EQ(read_text_file(victim), "precious");
    EXPECT_EQ(read_text_file(photo), "head+new");
    EXPECT_EQ(names_in(dir.path()).size(), 3u);  // no temporary file left either
}

// The new file has the permission bits of the one it replaces, whatever the umask; a new file gets the
// usual ones; a given mode wins over both.
TEST(FileIoTest, ReplacedFilesKeepTheirPermissionBits) {
    const ScopedUmask mask(022);
    TempDir dir;
    const struct {
        const char* name;
        unsigned before;  // 0: no file before
        std::optional<unsigned> given;
        unsigned after;
    } cases[] = {
        {"group_writable", 0664, std::nullopt, 0664},
        {"private", 0600, std::nullopt, 0600},
        {"setgid", 02750, std::nullopt, 02750},
        {"new", 0, std::nullopt, 0644},
        {"owner_only", 0644, 0600, 0600},
        {"new_owner_only", 0, 0600, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        if (c.before != 0) {
            write_text_file(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        }
        write_file_atomically(path, "new", false, c.given);
        EXPECT_EQ(read_text_file(path), "new");
        EXPECT_EQ(mode_of(path), c.after);
    }
}

TEST(FileIoTest, TemporaryNamesTellTheProcessThatMadeThem) {
    TempDir dir;
    const TemporaryFile file = create_temporary_file_beside(dir / "IMG_1.jpg", 0600);
    ::close(file.fd);
    const std::string name = fs::path(file.path).filename().string();
    EXPECT_EQ(fs::path(file.path).parent_path(), fs::path(dir.path()));
    EXPECT_EQ(temporary_file_owner(name), ::getpid()) << name;
    EXPECT_EQ(mode_of(file.path), 0600u);
    // Another one beside the same file gets another name.
    const TemporaryFile other = create_temporary_file_beside(dir / "IMG_1.jpg", 0600);
    ::close(other.fd);
    EXPECT_NE(other.path, file.path);

    const std::string folder = create_temporary_folder_beside(dir / "logs");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(temporary_file_owner(fs::path(folder).filename().string()), ::getpid());

    for (const char* foreign : {"IMG_1.jpg", ".IMG_1.jpg.tmp-123", ".IMG_1.jpg.tmp-abc-AbC123", "x.tmp-12-AbC123",
                                ".x.tmp-12-AbC12", ".x.tmp--AbC123", ".x.tmp-12-AbC12!"}) {
        SCOPED_TRACE(foreign);
        EXPECT_FALSE(temporary_file_owner(foreign));
    }
    EXPECT_EQ(temporary_file_owner(".a.b.jpg.tmp-4242-zZ09aA"), 4242);
}

// Only a regular file within the size limit is read; a pipe is turned down without waiting for a writer.
TEST(FileIoTest, ReadRegularFileTakesOnlyRegularFilesWithinTheLimit) {
    const TempDir dir;
    write_text_file(dir / "record.json", "{\"a\": 1}");
    write_text_file(dir / "empty.json", "");
    fs::create_directories(dir / "folder.json");
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    fs::create_symlink(dir / "record.json", dir / "link.json");
    const struct {
        std::string name;
        std::size_t limit;
        std::optional<std::string> expected;
    } cases[] = {
        {"record.json", 100, "{\"a\": 1}"}, {"record.json", 8, "{\"a\": 1}"},
        {"record.json", 7, std::nullopt},   {"empty.json", 0, ""},
        {"link.json", 100, "{\"a\": 1}"},   {"folder.json", 100, std::nullopt},
        {"pipe.json", 100, std::nullopt},   {"missing.json", 100, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " within " + std::to_string(c.limit));
        EXPECT_EQ(read_regular_file(dir / c.name, c.limit), c.expected);
    }
}

}  // namespace
}  // namespace vorlane
