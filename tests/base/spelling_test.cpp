#include "base/spelling.hpp"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

TEST(SpellingTest, CountsInsertionsDeletionsReplacementsAndSwaps) {
    const struct {
        const char *a, *b;
        std::size_t distance;
    } cases[] = {
        {"process", "process", 0},
        {"proces", "process", 1},           // a letter left out
        {"processs", "process", 1},         // one too many
        {"procese", "process", 1},          // one replaced
        {"improt_path", "import_path", 1},  // two neighbours swapped
        {"import-path", "import_path", 1},  // a dash for the underscore
        {"UPLOAD", "upload", 0},            // case does not count
        {"", "abc", 3},                     // from nothing
        {"abc", "", 3},                     // to nothing
        {"ca", "abc", 3},                   // a swap is not edited again afterwards
        {"upload", "process_and_upload", 12},
        {"local", "local_time", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(edit_distance(c.a, c.b), c.distance);
        EXPECT_EQ(edit_distance(c.b, c.a), c.distance);
    }
}

TEST(SpellingTest, OffersTheClosestNamesWithinASlipOfTheKeyboard) {
    const std::vector<std::string> commands = {"process",       "upload",       "process_and_upload",
                                               "video_process", "process_csv",  "extract_user_data",
                                               "interpolate",   "post_process", "authenticate"};
    using Names = std::vector<std::string>;
    const struct {
        const char* word;
        Names names;
    } cases[] = {
        {"proces", {"process"}},
        {"uplod", {"upload"}},
        {"Upload", {"upload"}},
        {"upload", {}},          // a name is not its own suggestion
        {"uplaod", {"upload"}},  // a swap
        {"vidoe_proces", {"video_process"}},
        {"autenticate", {"authenticate"}},
        {"upl", {}},  // too short to tell: three edits from anything
        {"procsess_csv", {"process_csv"}},
        {"xyz", {}},
        {"post-proces", {"post_process"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(closest_names(c.word, commands), c.names);
    }
    // Names at the same distance are all offered, in the candidates' order.
    EXPECT_EQ(closest_names("dat", {"date", "data", "time"}), (Names{"date", "data"}));
    // A short word allows one edit only, a long one three.
    EXPECT_EQ(closest_names("abcd", {"abxy"}), Names{});
    EXPECT_EQ(closest_names("abcdefghijkl", {"abcdefghixyz"}), Names{"abcdefghixyz"});
    EXPECT_EQ(closest_names("abcdefghijkl", {"abcdefghwxyz"}), Names{});
}

}  // namespace
}  // namespace vorlane
