/*
 * Feeds hand-built byte strings and a real recording to the MP4 box walker and to the BlackVue
 * lookups built on it. The in-memory cases cover header forms, bad sizes and nesting, while the
 * file cases cover reading through FileBytes and its refusal of anything but regular files. In the
 * BlackVue tests find_blackvue_box comes first, and the box it returns is what the model and GPS
 * lookups search. An absent item gives an empty optional, whereas a malformed box throws Mp4Error.
 */
#include "video/mp4_box.hpp"

#include <gtest/gtest.h>

#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/mp4_boxes.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/text_search.hpp"
#include "video/blackvue_box.hpp"

namespace vorlane {
namespace {

using test::mp4_box;
using test::mp4_box64;

// Lists each top-level box as "type/payload size". Returning true from the callback keeps the walk
// going to the end, so a bad box anywhere in the bytes is reached and its exception passes to the
// caller.
std::vector<std::string> types_of(const std::string& bytes) {
    std::vector<std::string> types;
    const MemoryBytes source(bytes);
    walk_boxes(source, 0, source.size(), [&](const Mp4Box& box) {
        types.push_back(box.type + "/" + std::to_string(box.payload_size()));
        return true;
    });
    return types;
}

TEST(Mp4BoxTest, WalksBoxesOfEveryHeaderForm) {
    // The length 8 is given because the bytes start with zeros, at which a plain C string would
    // end. A size of 0 means the box reaches to the end of the file, here 12 bytes of payload.
    const std::string size_zero = std::string("\0\0\0\0mdat", 8) + "rest of file";
    // The type "gps " is reported without its trailing space.
    EXPECT_EQ(types_of(mp4_box("ftyp", "isom") + mp4_box64("mdat", "12345") + mp4_box("gps ", "") + size_zero),
              (std::vector<std::string>{"ftyp/4", "mdat/5", "gps/0", "mdat/12"}));
    EXPECT_EQ(types_of(""), std::vector<std::string>{});
}

TEST(Mp4BoxTest, MalformedBoxesAreErrorsNamingThePlace) {
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"header cut off", mp4_box("ftyp", "isom") + std::string(3, '\0'), "box header cut off at byte 12"},
        {"size smaller than its header", std::string("\0\0\0\4free", 8),
         "has the size 4, smaller than its header"},
        {"size running past the end", mp4_box("ftyp", "isom") + std::string("\0\0\1\0free", 8) + "xx",
         "box 'free' at byte 12 has the size 256, which runs past the end of its container at byte 22"},
        {"64-bit size cut off", std::string("\0\0\0\1mdat\0\0\0", 11), "64-bit box size cut off at byte 0"},
        {"64-bit size smaller than its header", std::string("\0\0\0\1mdat\0\0\0\0\0\0\0\x0c", 16),
         "has the size 12, smaller than its header"},
        {"64-bit size beyond any file", std::string("\0\0\0\1mdat\xff\xff\xff\xff\xff\xff\xff\xff", 16),
         "has the size 18446744073709551615, which runs past the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            types_of(c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const Mp4Error& error) {
            EXPECT_TRUE(test::contains(error.what(), c.message)) << error.what();
        }
    }
}

TEST(Mp4BoxTest, InnerBoxesMustFitTheirContainer) {
    // The inner box claims more than the free box holds, though the file goes on behind it.
    const std::string inner = std::string("\0\0\0\x40gps ", 8) + "[1]$GPGGA";
    const std::string file = mp4_box("free", inner) + mp4_box("mdat", std::string(100, '\0'));
    const MemoryBytes source(file);
    const auto box = find_blackvue_box(source);
    ASSERT_TRUE(box.has_value());
    EXPECT_THROW(blackvue_gps_box(source, *box), Mp4Error);
}

TEST(Mp4BoxTest, BlackvueBoxModelAndLogAfterAnEmptyFreeBox) {
    const std::string file = test::blackvue_file("DR900S-1CH", "[1]$GPGGA\n");
    const MemoryBytes source(file);
    const auto box = find_blackvue_box(source);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(blackvue_model(source, *box), "DR900S-1CH");
    const auto log = blackvue_gps_box(source, *box);
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(source.read(log->payload_offset, log->payload_size()), "[1]$GPGGA\n");

    // A free box with something inside is accepted even if its cprt text is too short for a model
    // and it has no log; both lookups then come back empty instead of throwing.
    const std::string without_log = mp4_box("free", mp4_box("cprt", "short")) + mp4_box("mdat", "");
    const MemoryBytes short_source(without_log);
    const auto short_box = find_blackvue_box(short_source);
    ASSERT_TRUE(short_box.has_value());
    EXPECT_EQ(blackvue_model(short_source, *short_box), std::nullopt);
    EXPECT_EQ(blackvue_gps_box(short_source, *short_box), std::nullopt);

    // An empty free box alone does not make a file a BlackVue one.
    const std::string plain = mp4_box("ftyp", "isom") + mp4_box("free", "") + mp4_box("mdat", "x");
    EXPECT_EQ(find_blackvue_box(MemoryBytes(plain)), std::nullopt);
}

TEST(Mp4BoxTest, RealFileBoxesAreReadWithoutTheMediaData) {
    const FileBytes file(test::test_data_dir() + "/video/blackvue_moving.mp4");
    const auto box = find_blackvue_box(file);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->offset, 32u);  // right after ftyp
    EXPECT_EQ(blackvue_model(file, *box), "DR900S-1CH");
    const auto log = blackvue_gps_box(file, *box);
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(log->payload_size(), 3377u);
    // Eleven bytes are the opening bracket and the ten digits after it.
    EXPECT_EQ(file.read(log->payload_offset, 11), "[1556719203");
}

// A pipe named like a video would keep the reader waiting for a writer that never comes; here one is there,
// so a reader that waited would go on and read the pipe as an empty file.
TEST(Mp4BoxTest, OnlyRegularFilesAreOpened) {
    test::TempDir dir;
    const std::string fifo = dir / "clip.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // On Linux, opening a pipe for both reading and writing returns at once without a peer. The
    // descriptor has to stay open until FileBytes has been tried, or there would be no writer.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    try {
        const FileBytes bytes(fifo);
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot open " + fifo + ": not a regular file");
    }
    ::close(writer);
    // A folder can be opened for reading on POSIX systems, so it needs refusing as well.
    EXPECT_THROW(FileBytes(dir.path()), std::runtime_error);
}

}  // namespace
}  // namespace vorlane
