#include "base/ordered_writes.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/console.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

// More files than one durable batch holds, so that the second batch is written too. Every item says a
// line while its file is staged and one in its turn; of every four items one has nothing to write and one
// has its file staged in its turn. The loop ends
// at the item `stop_at` in the way `how` says, or goes through. Whatever the way, the files before that
// item are new, that item's and the later ones are as they were, no temporary file is left, and the
// items up to it, and no others, have had their say, in order.
TEST(OrderedWritesTest, FilesBeforeTheItemThatEndsTheLoopAreWrittenAndNoneAfterIt) {
    constexpr std::size_t COUNT = 1100;
    enum class How { through, stage_throws, turn_throws, cannot_be_put_in_place };
    const struct {
        const char* name;
        How how;
        std::size_t stop_at;
    } cases[] = {{"through", How::through, COUNT},
                 {"stage throws in the first batch", How::stage_throws, 6},
                 {"turn throws in the second batch", How::turn_throws, 1030},
                 {"cannot be put in place in the first batch", How::cannot_be_put_in_place, 9},
                 {"cannot be put in place in the second batch", How::cannot_be_put_in_place, 1093}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        std::vector<std::string> files;
        for (std::size_t i = 0; i < COUNT; ++i) {
            files.push_back(dir / ("f" + std::to_string(i)));
            test::write_text_file(files.back(), "old");
        }
        const auto stage = [&](std::size_t i) -> std::optional<StagedFile> {
            print_line("staged " + std::to_string(i));
            if (c.how == How::stage_throws && i == c.stop_at) throw std::runtime_error("stage");
            if (i % 4 == 3 || i % 4 == 2) return std::nullopt;
            StagedFile staged = stage_file(files[i], "new");
            // A folder that is not there cannot take the file.
            if (c.how == How::cannot_be_put_in_place && i == c.stop_at) staged.path = dir / "missing/file";
            return staged;
        };
        const auto turn = [&](std::size_t i, std::optional<StagedFile>& file) {
            print_line("turn " + std::to_string(i));
            if (c.how == How::turn_throws && i == c.stop_at) throw std::runtime_error("turn");
            if (i % 4 == 2) file = stage_file(files[i], "new");
        };

        test::capture_stdout();
        std::optional<WriteFailure> failure;
        std::string thrown;
        try {
            failure = write_in_order(COUNT, stage, turn);
        } catch (const std::runtime_error& error) {
            thrown = error.what();
        }
        const std::string out = test::captured_stdout();

        EXPECT_EQ(thrown, c.how == How::stage_throws ? "stage" : c.how == How::turn_throws ? "turn" : "");
        EXPECT_EQ(failure.has_value(), c.how == How::cannot_be_put_in_place);
        if (failure) {
            EXPECT_EQ(failure->item, c.stop_at);
            EXPECT_TRUE(test::contains(failure->error, dir / "missing/file")) << failure->error;
        }
        std::string expected;
        for (std::size_t i = 0; i < std::min(c.stop_at + 1, COUNT); ++i) {
            expected += "staged " + std::to_string(i) + "\n";
            if (c.how != How::stage_throws || i < c.stop_at) expected += "turn " + std::to_string(i) + "\n";
        }
        EXPECT_EQ(out, expected);
        for (std::size_t i = 0; i < COUNT; ++i) {
            const std::string wanted = i < c.stop_at && i % 4 != 3 ? "new" : "old";
            ASSERT_EQ(test::read_text_file(files[i]), wanted) << "file " << i;
        }
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
        EXPECT_EQ(entries, COUNT);
    }
}

}  // namespace
}  // namespace vorlane
