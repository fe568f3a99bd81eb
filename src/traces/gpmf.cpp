/*
 * Walks raw telemetry bytes as a flat run of items, gathers the GPS samples of each payload into a
 * frame, and turns frames into timed points. parse_gpmf decodes the headers and hands the samples
 * to the parse functions, which fill the current frame, the GPS9 samples kept aside and the scale
 * table. A "DVID" item or the end of the data calls end_payload, which picks the samples that
 * count and resets the frame and the GPS9 store, while the scales carry on into later payloads.
 * timed_points comes last, because a GPS5 frame needs the next frame's time to spread its samples.
 */
#include "traces/gpmf.hpp"

#include <cstdint>
#include <map>
#include <stdexcept>

#include "base/datetime.hpp"
#include "base/file_io.hpp"
#include "base/number.hpp"
#include "base/text.hpp"

namespace vorlane {
namespace {

// Four bytes of key, one of type, one of sample size and a big-endian 16-bit repeat count.
constexpr std::size_t ITEM_HEADER_SIZE = 8;
// Five 4-byte signed values, of which scaled_position reads the first three.
constexpr std::size_t GPS5_SAMPLE_SIZE = 20;
// "GPS9" samples are "lllllllSS": latitude, longitude, altitude, 2D and 3D speed, days since 2000-01-01,
// seconds since midnight UTC, dilution of precision, fix (0: none, 2: 2D, 3: 3D).
constexpr std::size_t GPS9_SAMPLE_SIZE = 32;
constexpr std::int64_t MICROSECONDS_PER_DAY = 86400 * MICROSECONDS_PER_SECOND;

// The cast to unsigned char matters: where char is signed, a byte such as 0xF0 would otherwise be
// sign-extended and overwrite the bits already shifted in. The bytes 00 00 01 2C give 300.
std::uint32_t big_endian_u32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::int32_t big_endian_i32(const char* bytes) { return static_cast<std::int32_t>(big_endian_u32(bytes)); }

std::uint16_t big_endian_u16(const char* bytes) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[0]) << 8) |
                                      static_cast<unsigned char>(bytes[1]));
}

// The bytes FF FE give -2.
std::int16_t big_endian_i16(const char* bytes) {
    return static_cast<std::int16_t>((static_cast<unsigned char>(bytes[0]) << 8) |
                                     static_cast<unsigned char>(bytes[1]));
}

// Makes a key or time usable in an error message: bytes outside printable ASCII become '?', so
// damaged data cannot put control characters into the text.
std::string printable(std::string_view key) {
    std::string out;
    for (const char c : key) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    return out;
}

// One scale divisor per sample position; one table for the whole telemetry, each "SCAL" replacing entries.
using ScaleTable = std::map<std::size_t, std::int64_t>;

// Replaces the entry at one position only, so a "SCAL" with a single value leaves entries 1 and up
// from earlier items in place. A scale of 0 is stored without complaint and rejected by scale_of
// once a sample needs it.
void parse_scale(std::string_view sample, std::size_t position, ScaleTable& scales) {
    if (sample.size() == 2)
        scales[position] = big_endian_i16(sample.data());
    else if (sample.size() == 4)
        scales[position] = big_endian_i32(sample.data());
    else
        throw GpmfError("unknown scal size");
}

// "yymmddhhmmss.sss", UTC; years 69 to 99 are 1969 to 1999, 00 to 68 are 2000 to 2068.
void parse_time(std::string_view sample, TelemetryFrame& frame) {
    const auto fail = [&] {
        return GpmfError("GPSU time '" + printable(sample) + "' does not match yymmddhhmmss.sss");
    };
    // The length is tested first, which keeps sample[12] and the fixed offsets below within the
    // sample.
    if (sample.size() != 16 || sample[12] != '.') throw fail();
    for (std::size_t i = 0; i < sample.size(); ++i)
        if (i != 12 && !is_ascii_digit(sample[i])) throw fail();
    const auto number = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (sample[i] - '0');
        return value;
    };
    const int yy = number(0, 2);
    try {
        // The last three digits are milliseconds, so ".250" becomes 250000 microseconds. All
        // digits may still form an impossible date, which is reported with the same error as a
        // wrong layout.
        frame.gps_time = DateTime(yy <= 68 ? 2000 + yy : 1900 + yy, number(2, 2), number(4, 2), number(6, 2),
                                  number(8, 2), number(10, 2), number(13, 3) * 1000);
    } catch (const std::invalid_argument&) {
        throw fail();
    }
}

// Turns a missing or zero divisor into a GpmfError that names the sample kind and the value's
// position, so callers can divide by the result directly.
std::int64_t scale_of(const ScaleTable& scales, std::size_t value, const char* key) {
    const auto scale = scales.find(value);
    if (scale == scales.end())
        throw GpmfError(std::string(key) + " sample without a scale for its value " + std::to_string(value));
    if (scale->second == 0)
        throw GpmfError(std::string(key) + " sample with a scale of 0 for its value " + std::to_string(value));
    return scale->second;
}

// Has to run before the fixed-offset reads, which do no bounds checks of their own.
void check_sample_size(std::string_view sample, std::size_t size, const char* key) {
    if (sample.size() != size)
        throw GpmfError(std::string(key) + " sample of " + std::to_string(sample.size()) + " bytes, not " +
                        std::to_string(size));
}

// Latitude, longitude and altitude: the first three values of a "GPS5" or "GPS9" sample.
GpmfPoint scaled_position(std::string_view sample, const ScaleTable& scales, const char* key) {
    // A raw latitude of 473977000 with a scale of 10000000 gives 47.3977 degrees.
    double values[3];
    for (std::size_t i = 0; i < 3; ++i)
        values[i] = static_cast<double>(big_endian_i32(sample.data() + 4 * i)) /
                    static_cast<double>(scale_of(scales, i, key));
    return {values[0], values[1], values[2], std::nullopt};
}

// Points are added whatever the fix flag says so far; end_payload judges the flag, so a "GPSF"
// item counts wherever it stands in the payload.
void parse_gps(std::string_view sample, TelemetryFrame& frame, const ScaleTable& scales) {
    check_sample_size(sample, GPS5_SAMPLE_SIZE, "GPS5");
    frame.points.push_back(scaled_position(sample, scales, "GPS5"));
}

// The "GPS9" samples of a payload, kept aside: they count only when the payload has no "GPS5" samples.
struct Gps9Samples {
    std::vector<GpmfPoint> points;
    std::size_t without_fix = 0;
    std::optional<GpmfError> error;  // the first sample that cannot be read
};

// Used for the date fields, where a negative divisor would turn the time backwards; scale_of has
// already refused a missing or zero one.
std::int64_t positive_scale_of(const ScaleTable& scales, std::size_t value) {
    const std::int64_t scale = scale_of(scales, value, "GPS9");
    if (scale < 0) throw GpmfError("GPS9 sample with a negative scale for its value " + std::to_string(value));
    return scale;
}

void parse_gps9(std::string_view sample, Gps9Samples& samples, const ScaleTable& scales) {
    check_sample_size(sample, GPS9_SAMPLE_SIZE, "GPS9");
    // The fix is looked at before the scales and the date, so a sample without a fix is merely
    // counted even if those are absent or unusable.
    if (big_endian_u16(sample.data() + 30) == 0) {
        ++samples.without_fix;
        return;
    }
    GpmfPoint point = scaled_position(sample, scales, "GPS9");
    const std::int64_t days = big_endian_i32(sample.data() + 20);
    const std::int64_t seconds = big_endian_i32(sample.data() + 24);
    // Bounded so that the products below stay far inside 64 bits; 10^6 days are 2,700 years.
    if (days < -1000000 || days > 1000000) throw GpmfError("GPS9 sample dated " + std::to_string(days) + " days");
    // Multiplying before dividing keeps fractions of a scaled value: 3600500 seconds units with a
    // scale of 1000 give 3600500000 microseconds, one hour and half a second.
    const std::int64_t since_2000 =
        divide_rounded_half_even(days * MICROSECONDS_PER_DAY, positive_scale_of(scales, 5)) +
        divide_rounded_half_even(seconds * MICROSECONDS_PER_SECOND, positive_scale_of(scales, 6));
    // The overflow is translated because parse_gpmf sets aside only GpmfError for GPS9 samples.
    try {
        point.time = DateTime(2000, 1, 1).plus_microseconds(since_2000);
    } catch (const std::overflow_error&) {
        throw GpmfError("GPS9 sample dated outside the calendar");
    }
    samples.points.push_back(point);
}

// Ends the payload being read: its "GPS5" points unless they have no fix, else its "GPS9" points. A payload
// whose samples were all left out is kept, without points, so that the one before it keeps its span.
void end_payload(TelemetryFrame& frame, Gps9Samples& gps9, bool gps5_without_fix,
                 std::vector<TelemetryFrame>& frames) {
    // Any GPS5 point settles the choice: the GPS9 samples and their error are then ignored, even
    // when the GPS5 points themselves are dropped for want of a fix.
    if (!frame.points.empty()) {
        if (gps5_without_fix) {
            frame.without_fix = frame.points.size();
            frame.points.clear();
        }
    } else if (gps9.error) {
        // A GPS9 error set aside earlier surfaces only here, once it is known that no GPS5 points
        // can stand in.
        throw *gps9.error;
    } else {
        frame.points = std::move(gps9.points);
        frame.without_fix = gps9.without_fix;
    }
    if (!frame.points.empty() || frame.without_fix > 0) frames.push_back(std::move(frame));
    // The reset is needed even after the move, since a moved-from optional still holds a value and
    // the old GPS time would leak into the next payload.
    frame = TelemetryFrame();
    gps9 = Gps9Samples();
}

}  // namespace

std::vector<TelemetryFrame> parse_gpmf(std::string_view telemetry) {
    std::vector<TelemetryFrame> frames;
    TelemetryFrame frame;
    Gps9Samples gps9;
    bool gps5_without_fix = false;  // the payload's "GPSF" is 0 (a missing one counts as a fix)
    ScaleTable scales;
    std::size_t at = 0;
    while (at < telemetry.size()) {
        // Subtracting from the total, rather than adding to the position, cannot overflow because
        // the position never passes the end.
        if (telemetry.size() - at < ITEM_HEADER_SIZE)
            throw GpmfError("telemetry ends inside an item header at byte " + std::to_string(at));
        const std::string_view key = telemetry.substr(at, 4);
        const auto type = static_cast<unsigned char>(telemetry[at + 4]);
        const std::size_t size = static_cast<unsigned char>(telemetry[at + 5]);
        const std::size_t repeat =
            (static_cast<unsigned char>(telemetry[at + 6]) << 8) | static_cast<unsigned char>(telemetry[at + 7]);
        const std::size_t item = at;
        at += ITEM_HEADER_SIZE;
        // Only the header is skipped, so nested items are read by this same loop and the ends of
        // containers are not tracked.
        if (type == 0) continue;  // a container: the items inside it follow

        // Closes the previous payload before anything of the new one is read. At a "DVID" that
        // opens the data there is nothing collected, so no frame is added.
        if (key == "DVID") {
            end_payload(frame, gps9, gps5_without_fix, frames);
            gps5_without_fix = false;
        }
        const std::size_t length = size * repeat;
        // Must precede the sample reads: it guarantees that every slice taken below lies wholly
        // inside the data.
        if (length > telemetry.size() - at)
            throw GpmfError("telemetry ends inside the item '" + printable(key) + "' at byte " +
                            std::to_string(item) + ": " + std::to_string(length) + " bytes of data, " +
                            std::to_string(telemetry.size() - at) + " left");
        const auto sample = [&](std::size_t i) { return telemetry.substr(at + i * size, size); };
        if (key == "SCAL") {
            for (std::size_t i = 0; i < repeat; ++i) parse_scale(sample(i), i, scales);
        } else if (key == "GPSU") {
            // Each time overwrites the one before, so the last in the payload stands.
            for (std::size_t i = 0; i < repeat; ++i) parse_time(sample(i), frame);
        } else if (key == "GPS5") {
            for (std::size_t i = 0; i < repeat; ++i) parse_gps(sample(i), frame, scales);
        } else if (key == "GPSF" && size == 4 && repeat > 0) {
            // The last value of the item decides; an item of another size is passed over and
            // leaves the flag as it was.
            gps5_without_fix = big_endian_u32(sample(repeat - 1).data()) == 0;
        } else if (key == "GPS9") {
            // An unreadable GPS9 sample must not cost a payload its GPS5 points, so the error is
            // stored instead of thrown. The rest of that item is skipped, and only the first error
            // is kept.
            try {
                for (std::size_t i = 0; i < repeat; ++i) parse_gps9(sample(i), gps9, scales);
            } catch (const GpmfError& error) {
                if (!gps9.error) gps9.error = error;
            }
        }
        // Six bytes of data advance the position by 8 in all; for 8 bytes the outer remainder
        // turns a padding of 4 into 0.
        at += length;
        // Data is padded to a multiple of 4 bytes; padding cut off at the very end is no loss.
        at = std::min(telemetry.size(), at + (4 - length % 4) % 4);
    }
    // No "DVID" follows the last payload, so it is closed here.
    end_payload(frame, gps9, gps5_without_fix, frames);
    return frames;
}

// The frames own their values, so nothing refers to the file's bytes once the call returns.
std::vector<TelemetryFrame> parse_bin(const std::string& path) { return parse_gpmf(read_file(path)); }

std::vector<DateTime> interpolate_times(const TelemetryFrame& frame, const DateTime& until) {
    if (!frame.gps_time) throw GpmfError("GPS points without a GPSU time");
    std::vector<DateTime> times;
    if (frame.points.empty()) return times;
    const auto count = static_cast<std::int64_t>(frame.points.size());
    // With 18 points over one second the step is 55556 microseconds, and the last point lies
    // 944452 after the first.
    const std::int64_t step = divide_rounded_half_even(until.microseconds_since(*frame.gps_time), count);
    times.reserve(frame.points.size());
    for (std::int64_t k = 0; k < count; ++k) times.push_back(frame.gps_time->plus_microseconds(k * step));
    return times;
}

// A frame without points adds none, yet its GPS time still bounds the frame before it.
std::vector<GeotagPoint> timed_points(const std::vector<TelemetryFrame>& frames) {
    std::vector<GeotagPoint> points;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const TelemetryFrame& frame = frames[i];
        if (frame.points.empty()) continue;
        // Checking the first point is enough, because end_payload never mixes GPS5 and GPS9 points
        // in one frame.
        if (frame.points.front().time) {
            for (const GpmfPoint& point : frame.points)
                points.push_back({*point.time, point.lat, point.lon, point.ele});
            continue;
        }
        if (!frame.gps_time) throw GpmfError("GPS points without a GPSU time");
        // Every payload covers about a second: the last one's samples are spread over one.
        const DateTime until = i + 1 < frames.size() && frames[i + 1].gps_time
                                   ? *frames[i + 1].gps_time
                                   : frame.gps_time->plus_microseconds(MICROSECONDS_PER_SECOND);
        const std::vector<DateTime> times = interpolate_times(frame, until);
        for (std::size_t k = 0; k < frame.points.size(); ++k)
            points.push_back({times[k], frame.points[k].lat, frame.points[k].lon, frame.points[k].ele});
    }
    return points;
}

}  // namespace vorlane
