// The event channel with real parents: a Node.js front end, and channels that are dead from the start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json_format.hpp"
#include "support/image_builder.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::contains;
using test::count_of;
using test::ProgramResult;
using test::read_text_file;
using test::TempDir;

const std::string NODE_PARENT = test::source_dir() + "/tests/e2e/event_channel_parent.js";

// Three images, one named in UTF-8 and one in a single-byte code page.
std::vector<std::string> make_images(const std::string& folder) {
    const std::vector<std::string> images = {folder + "/a.jpg", folder + "/caf\xC3\xA9.jpg",
                                             folder + "/\xE9t\xE9.jpg"};
    fs::create_directories(folder);
    test::ImageBuilder().make("Cam").orientation(3).write(images[0]);
    for (std::size_t i = 1; i < images.size(); ++i) test::write_text_file(images[i], test::tiny_jpeg());
    return images;
}

// Every file below a folder with its content, history copies named without their time stamp.
std::vector<std::pair<std::string, std::string>> contents_below(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string name = fs::relative(entry.path(), folder).string();
        if (const auto stamp = name.find("_success_2"); stamp != std::string::npos) name.erase(stamp + 8);
        out.emplace_back(name, read_text_file(entry.path().string()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

class EventChannelTest : public ::testing::Test {
protected:
    test::RunOptions options(const std::optional<std::string>& channel) const {
        return test::isolated_options(home_.path(), {{"NODE_CHANNEL_FD", channel}});
    }
    ProgramResult run_meta(const std::string& import_path, const std::optional<std::string>& channel) const {
        return test::run_tool({"--advanced", "extract_import_meta_data", "--import_path", import_path},
                              options(channel));
    }
    // Runs extract_import_meta_data under the Node.js parent; what the parent saw.
    Json run_under_node(const std::string& import_path) const {
        const ProgramResult node =
            test::run_program({"/usr/bin/env", "node", NODE_PARENT, test::tools_binary(), home_.path(),
                               "--advanced", "extract_import_meta_data", "--import_path", import_path},
                              options(std::nullopt));
        EXPECT_EQ(node.exit_status, 0) << node.out << node.err;
        return Json::parse(node.out);
    }

    TempDir home_;
    TempDir images_;
};

TEST_F(EventChannelTest, NodeParentReceivesOneEventPerImage) {
    const std::vector<std::string> images = make_images(images_.path());
    const Json seen = run_under_node(images_.path());
    EXPECT_EQ(seen["status"], 0) << seen.dump();
    EXPECT_FALSE(contains(seen["stdout"].get<std::string>(), "IPC error")) << seen["stdout"];

    // The scan's order: byte order of the paths, so the code-page name comes last.
    const std::vector<std::string> image_texts = {images[0], images[1], images_ / "\xC3\xA9t\xC3\xA9.jpg"};
    const Json& messages = seen["messages"];
    ASSERT_EQ(messages.size(), images.size()) << messages.dump();
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(image_texts[i]);
        const Json& message = messages[i];
        EXPECT_EQ(message["type"], "import_meta_data_process");
        const Json& payload = message["payload"];
        std::vector<std::string> keys;
        for (const auto& [key, value] : payload.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"image", "status", "description"}));
        EXPECT_EQ(payload["image"], image_texts[i]);
        EXPECT_EQ(payload["status"], "success");
        const fs::path image(images[i]);
        const std::string property_file =
            (image.parent_path() / ".vorlane/logs" / image.stem() / "import_meta_data_process.json").string();
        EXPECT_EQ(payload["description"], Json::parse(read_text_file(property_file)));
    }
    EXPECT_EQ(messages[0]["payload"]["description"]["VOROrientation"], 3);
}

TEST_F(EventChannelTest, NodeParentReceivesTheErrorOfAMissingImportFolder) {
    const std::string missing = images_ / "caf\xC3\xA9/missing";
    const Json seen = run_under_node(missing);
    EXPECT_EQ(seen["status"], 1);
    const std::string message = "Error, import directory " + missing + " does not exist, exiting...";
    EXPECT_EQ(seen["messages"], Json::array({Json{{"type", "error"}, {"payload", {{"message", message}}}}}));
    EXPECT_EQ(seen["stdout"], message + "\n");
}

// A channel that cannot be written loses its events and says so, and the run leaves the same files as
// a run without a channel; a channel number that is not a number turns the channel off.
TEST_F(EventChannelTest, DeadChannelsLoseTheEventsButNotTheRun) {
    const std::string reference = images_ / "reference";
    make_images(reference);
    ASSERT_EQ(run_meta(reference, std::nullopt).exit_status, 0);
    const auto expected_files = contents_below(reference);

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);  // inherited by the program
    ::close(pipe_fds[0]);
    const struct {
        const char* name;
        std::string channel;
        const char* error;  // text of the "Error: " line; null when the channel is off
    } cases[] = {
        {"closed", "987", "Bad file descriptor"},
        {"pipe_without_reader", std::to_string(pipe_fds[1]), "Broken pipe"},
        {"not_a_number", "three", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = images_ / c.name;
        make_images(folder);
        const ProgramResult result = run_meta(folder, c.channel);
        EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
        EXPECT_TRUE(contains(result.out, "Sub process ended\n")) << result.out;
        EXPECT_EQ(contents_below(folder), expected_files);
        if (c.error == nullptr) {
            EXPECT_FALSE(contains(result.out, "IPC error")) << result.out;
            EXPECT_TRUE(contains(result.err, "NODE_CHANNEL_FD")) << result.err;
            continue;
        }
        EXPECT_EQ(count_of(result.out,
                           "IPC error for: {\"type\": \"import_meta_data_process\", \"payload\": "
                           "{\"image\": \"" +
                               folder),
                  3u)
            << result.out;
        EXPECT_EQ(count_of(result.out, std::string("\nError: ") + c.error + "\n"), 3u) << result.out;
    }
    ::close(pipe_fds[1]);
}

}  // namespace
}  // namespace vorlane
