/*
 * Checks the text-only splitting and joining of paths and the search for a common root folder; the
 * paths need not exist.
 */
#include "base/path_parts.hpp"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

// The root keeps its slash as a folder, so "/c.jpg" gives "/" and not an empty text, which stands
// for no folder at all.
TEST(PathPartsTest, SplitsAndJoinsAtTheLastSeparator) {
    const struct {
        std::string path, folder, name;
    } cases[] = {
        {"/a/b/c.jpg", "/a/b", "c.jpg"},
        {"/c.jpg", "/", "c.jpg"},
        {"c.jpg", "", "c.jpg"},
        {"a/b/", "a/b", ""},
        {"/", "/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folder_of(c.path), c.folder);
        EXPECT_EQ(name_of(c.path), c.name);
    }
    // A slash is added just where one is needed. An empty folder adds none, or the relative "b"
    // would become "/b".
    EXPECT_EQ(join_path("/a", "b"), "/a/b");
    EXPECT_EQ(join_path("/a/", "b"), "/a/b");
    EXPECT_EQ(join_path("/", "b"), "/b");
    EXPECT_EQ(join_path("", "b"), "b");
    EXPECT_EQ(join_path("/a", ""), "/a");
}

// Dots in folder names do not count, nor do those that start the name: ".mp4" stays whole, while
// "..clip.mp4" loses just its last part.
TEST(PathPartsTest, TakesOffTheLastExtensionOfTheName) {
    const struct {
        std::string path, without;
    } cases[] = {
        {"/v/GH010001.MP4", "/v/GH010001"}, {"/v/clip.front.mp4", "/v/clip.front"},
        {"/v.d/clip", "/v.d/clip"},         {"/v/.mp4", "/v/.mp4"},
        {"/v/..clip.mp4", "/v/..clip"},     {"clip.mp4", "clip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(without_extension(c.path), c.without);
    }
}

// No paths, or a mix of absolute and relative ones, have no common folder and give nullopt, which
// differs from the valid root "/".
TEST(PathPartsTest, RootDirIsTheDeepestFolderHoldingEveryImage) {
    const struct {
        std::vector<std::string> paths;
        std::optional<std::string> root;
    } cases[] = {
        {{}, std::nullopt},
        {{"/p/a/1.jpg", "/p/a/2.jpg"}, "/p/a"},
        {{"/p/a/1.jpg", "/p/b/2.jpg"}, "/p"},
        {{"/p/a/b/1.jpg", "/p/a/2.jpg"}, "/p/a"},
        {{"/p/ab/1.jpg", "/p/a/2.jpg"}, "/p"},  // folders compare by whole names
        {{"/1.jpg", "/p/2.jpg"}, "/"},
        {{"/p/1.jpg", "p/2.jpg"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.paths));
        EXPECT_EQ(find_root_dir(c.paths), c.root);
    }
}

}  // namespace
}  // namespace vorlane
