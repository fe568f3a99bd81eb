#include "base/path_parts.hpp"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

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
    EXPECT_EQ(join_path("/a", "b"), "/a/b");
    EXPECT_EQ(join_path("/a/", "b"), "/a/b");
    EXPECT_EQ(join_path("/", "b"), "/b");
    EXPECT_EQ(join_path("", "b"), "b");
    EXPECT_EQ(join_path("/a", ""), "/a");
}

}  // namespace
}  // namespace vorlane
