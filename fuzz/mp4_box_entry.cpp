#include <iostream>
#include <sstream>
#include <string_view>

#include "fuzz_entries.hpp"
#include "traces/gpx_from_blackvue.hpp"
#include "video/blackvue_box.hpp"
#include "video/byte_lines.hpp"
#include "video/mp4_box.hpp"

namespace vorlane::fuzz {
namespace {

// Walks every box and the boxes inside each, as far as they can be read.
void walk_all(const ByteSource& source, std::uint64_t begin, std::uint64_t end, int depth) {
    try {
        walk_boxes(source, begin, end, [&](const Mp4Box& box) {
            if (depth < 4) walk_all(source, box.payload_offset, box.end, depth + 1);
            return true;
        });
    } catch (const Mp4Error&) {
        // a box that cannot be read is reported, which is what the walk should do
    }
}

// Keeps the log reader's warnings about bad lines off the console for the call.
class SilentOutput {
public:
    SilentOutput() : saved_(std::cout.rdbuf(sink_.rdbuf())) {}
    ~SilentOutput() { std::cout.rdbuf(saved_); }

private:
    std::ostringstream sink_;
    std::streambuf* saved_;
};

}  // namespace

void mp4_box(std::span<const std::uint8_t> data) {
    const MemoryBytes source(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    walk_all(source, 0, source.size(), 0);
    const SilentOutput silent;
    try {
        const auto box = find_blackvue_box(source);
        if (!box) return;
        blackvue_model(source, *box);
        if (const auto log = blackvue_gps_box(source, *box)) {
            ByteLines lines(source, log->payload_offset, log->end, 4096);
            std::size_t skipped = 0;
            points_from_blackvue_log(lines, skipped);
        }
    } catch (const Mp4Error&) {
    } catch (const BlackvueLogError&) {
        // malformed boxes and logs are reported, which is what the readers should do
    }
}

}  // namespace vorlane::fuzz
