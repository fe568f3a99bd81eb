/*
 * Checks how images are assigned to numbered folders by the sequence UUID in their logs, and what
 * happens to images without a readable one. The only files written are log records; the images are
 * just paths. The mapping is filled in part beforehand, so the test also shows how new entries
 * join old ones.
 */
#include "steps/image_moves.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_files.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::TempDir;
using test::write_log_file;

std::vector<std::pair<std::string, std::string>> sequence_folders(const DestinationMapping& mapping) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [image, destination] : mapping.entries())
        out.emplace_back(image, destination.sequence_folder);
    return out;
}

TEST(ImageMovesTest, SequencesAreNumberedByFirstOccurrence) {
    const TempDir dir;
    // Writes the record for an image and returns the image's path, which is what the mapping uses
    // as its key.
    const auto sequence = [&](const std::string& name, const std::string& record) {
        const std::string image = dir / name;
        write_log_file(image, "sequence_process.json", record);
        return image;
    };
    const std::string a1 = sequence("a1.jpg", R"({"VORSequenceUUID": "A"})");
    const std::string b1 = sequence("b1.jpg", R"({"VORSequenceUUID": "B"})");
    const std::string a2 = sequence("c.jpg", R"({"VORSequenceUUID": "A"})");
    const std::string broken = sequence("d.jpg", "{ not json");
    const std::string empty = sequence("e.jpg", R"({"VORSequenceUUID": ""})");
    // This image gets no record at all.
    const std::string none = dir / "f.jpg";
    const std::string c1 = sequence("g.jpg", R"({"VORSequenceUUID": "C"})");

    DestinationMapping mapping;
    mapping[b1].categories = {"uploaded"};  // entries made before keep their place and categories
    mapping[none].categories = {"duplicates"};
    test::capture_stdout();
    const DestinationMapping result = map_images_to_sequences(mapping, {a1, b1, a2, broken, empty, none, c1});
    const std::string out = test::captured_stdout();

    // Numbers follow the list of images, not the mapping: b1 is the first entry but gets "2",
    // because A was met before B. Unreadable images use up no number, so C gets "3". They gain no
    // entry either; f.jpg is present only because it was added before, and its folder stays empty.
    EXPECT_EQ(sequence_folders(result), (std::vector<std::pair<std::string, std::string>>{
                                            {b1, "2"}, {none, ""}, {a1, "1"}, {a2, "1"}, {c1, "3"}}));
    EXPECT_EQ(result.entries()[0].second.categories, std::vector<std::string>{"uploaded"});
    EXPECT_EQ(out, "VORSequenceUUID could not be read for image " + broken +
                       "\nVORSequenceUUID could not be read for image " + empty +
                       "\nVORSequenceUUID could not be read for image " + none + "\n");
}

}  // namespace
}  // namespace vorlane
