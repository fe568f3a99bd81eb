#include "geo/gpx_from_gopro.hpp"

#include <algorithm>
#include <stdexcept>

#include "base/path_parts.hpp"
#include "base/utils.hpp"
#include "geo/gpmf.hpp"
#include "geo/gps_parser.hpp"
#include "video/ffmpeg.hpp"

namespace vorlane {
namespace {

constexpr std::int64_t MICROSECONDS_PER_SECOND = 1000000;

std::string text_member(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string extract_bin(const std::string& path) {
    const Json probe = get_ffprobe(path);
    const auto format = probe.find("format");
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
    std::vector<GeotagPoint> points;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const TelemetryFrame& frame = frames[i];
        if (!frame.gps_time) throw GpmfError("GPS points without a GPSU time");
        // The last payload's samples are spread over one second, as every payload covers about one.
        const DateTime until = i + 1 < frames.size() && frames[i + 1].gps_time
                                   ? *frames[i + 1].gps_time
                                   : frame.gps_time->plus_microseconds(MICROSECONDS_PER_SECOND);
        const std::vector<DateTime> times = interpolate_times(frame, until);
        for (std::size_t k = 0; k < frame.points.size(); ++k)
            points.push_back({times[k], frame.points[k].lat, frame.points[k].lon, frame.points[k].ele});
    }
    return points;
}

std::string gpx_from_gopro(const std::string& gopro_video) {
    std::vector<GeotagPoint> points = get_points_from_gpmf(gopro_video);
    sort_trace(points);
    const std::string gpx = without_extension(gopro_video) + ".gpx";
    write_gpx(gpx, points);
    return gpx;
}

}  // namespace vorlane
