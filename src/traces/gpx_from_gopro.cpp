/*
 * Turns the telemetry track of a GoPro video into a GPX file in three steps. ffprobe's description
 * of the video picks the track, the track is copied to a .bin file, and that file is parsed into
 * frames whose points are timed, sorted and written. Both output paths derive from the video's
 * path.
 */
#include "traces/gpx_from_gopro.hpp"

#include <algorithm>
#include <stdexcept>

#include "base/console.hpp"
#include "base/path_parts.hpp"
#include "base/text.hpp"
#include "traces/gpmf.hpp"
#include "traces/gpx.hpp"
#include "video/ffmpeg.hpp"

namespace vorlane {
namespace {

// A missing member and one that is not a string both give an empty string, so the substring
// searches below simply fail on them.
std::string text_member(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string extract_bin(const std::string& path) {
    const Json probe = get_ffprobe(path);
    const auto format = probe.find("format");
    // ffprobe may name a family of formats, as in "mov,mp4,m4a,3gp,3g2,mj2", hence a search within
    // the name instead of a comparison.
    if (format == probe.end() || !format->is_object() ||
        to_lower_ascii(text_member(*format, "format_name")).find("mp4") == std::string::npos)
        throw std::runtime_error("File must be an mp4");

    std::optional<int> chosen;
    const auto streams = probe.find("streams");
    if (streams != probe.end() && streams->is_array()) {
        for (const Json& stream : *streams) {
            if (!stream.is_object() ||
                to_lower_ascii(text_member(stream, "codec_tag_string")).find("gpmd") == std::string::npos)
                continue;
            const auto index = stream.find("index");
            // The index counts all streams of the file, not just the telemetry ones. A later match
            // replaces an earlier one, and a match without an integer index leaves the choice as
            // it was.
            if (index != stream.end() && index->is_number_integer()) chosen = index->get<int>();
        }
    }
    if (!chosen) throw std::runtime_error("No GoPro metadata track found - was GPS turned on?");

    const std::string bin = without_extension(path) + ".bin";
    extract_stream(path, bin, *chosen);
    return bin;
}

std::vector<GeotagPoint> get_points_from_gpmf(const std::string& path) {
    const std::vector<TelemetryFrame> frames = parse_bin(extract_bin(path));
    std::size_t without_fix = 0;
    for (const TelemetryFrame& frame : frames) without_fix += frame.without_fix;
    if (without_fix > 0)
        Message() << "Warning, " << without_fix << " GPS samples of " << path
                  << " were taken without a fix and are left out.";
    return timed_points(frames);
}

std::string gpx_from_gopro(const std::string& gopro_video) {
    std::vector<GeotagPoint> points = get_points_from_gpmf(gopro_video);
    // The points arrive in telemetry order, so they are sorted before writing.
    sort_trace(points);
    const std::string gpx = without_extension(gopro_video) + ".gpx";
    write_gpx(gpx, points);
    return gpx;
}

}  // namespace vorlane
