/*
 * Finds the camera's box among the top-level boxes, then reads the model from its payload or looks
 * inside it for the GPS log; both of those steps take the box that find_blackvue_box returned.
 */
#include "video/blackvue_box.hpp"

namespace vorlane {
namespace {

constexpr std::uint64_t MODEL_OFFSET = 29;
constexpr std::size_t MODEL_LENGTH = 10;

}  // namespace

std::optional<Mp4Box> find_blackvue_box(const ByteSource& file) {
    std::optional<Mp4Box> found;
    walk_boxes(file, 0, file.size(), [&](const Mp4Box& box) {
        if (box.type == "free" && box.payload_size() > 0) found = box;
        // Goes on only while nothing is found, so the first match stands.
        return !found;
    });
    return found;
}

std::optional<std::string> blackvue_model(const ByteSource& file, const Mp4Box& box) {
    // A payload of 39 bytes is the shortest accepted, since 29 + 10 = 39.
    if (box.payload_size() < MODEL_OFFSET + MODEL_LENGTH) return std::nullopt;
    return file.read(box.payload_offset + MODEL_OFFSET, MODEL_LENGTH);
}

std::optional<Mp4Box> blackvue_gps_box(const ByteSource& file, const Mp4Box& box) {
    std::optional<Mp4Box> gps;
    walk_boxes(file, box.payload_offset, box.end, [&](const Mp4Box& inner) {
        if (inner.type == "gps") gps = inner;
        return !gps;
    });
    return gps;
}

}  // namespace vorlane
