#include "video/blackvue_box.hpp"

namespace vorlane {
namespace {

constexpr std::uint64_t MODEL_OFFSET = 29;
constexpr std::size_t MODEL_LENGTH = 10;
// An hour of a camera's NMEA log at ten lines a second is about 30 MB.
constexpr std::uint64_t MAX_GPS_LOG_BYTES = 256ull << 20;

}  // namespace

std::optional<Mp4Box> find_blackvue_box(const ByteSource& file) {
    std::optional<Mp4Box> found;
    walk_boxes(file, 0, file.size(), [&](const Mp4Box& box) {
        if (box.type == "free" && box.payload_size() > 0) found = box;
        return !found;
    });
    return found;
}

std::optional<std::string> blackvue_model(const ByteSource& file, const Mp4Box& box) {
    if (box.payload_size() < MODEL_OFFSET + MODEL_LENGTH) return std::nullopt;
    return file.read(box.payload_offset + MODEL_OFFSET, MODEL_LENGTH);
}

std::optional<std::string> blackvue_gps_log(const ByteSource& file, const Mp4Box& box) {
    std::optional<std::string> log;
    walk_boxes(file, box.payload_offset, box.end, [&](const Mp4Box& inner) {
        if (inner.type != "gps") return true;
        if (inner.payload_size() > MAX_GPS_LOG_BYTES)
            throw Mp4Error("the GPS log of " + std::to_string(inner.payload_size()) + " bytes is too large");
        log = file.read(inner.payload_offset, static_cast<std::size_t>(inner.payload_size()));
        return false;
    });
    return log;
}

}  // namespace vorlane
