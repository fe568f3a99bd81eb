/*
 * Builds GPMF data as byte strings from the inside out: values become items, items are joined into
 * a stream, and the stream is nested in a device container. The leaf builders share gpmf_item()
 * for header and padding. Sizes and repeats are written as given, so a caller can also make items
 * that do not match their data.
 */
#include "support/gpmf_items.hpp"

#include "support/byte_order.hpp"

namespace vorlane::test {

std::string gpmf_item(std::string_view key, char type, std::uint8_t size, std::uint16_t repeat,
                      std::string_view data) {
    std::string out =
        std::string(key) + type + static_cast<char>(size) + big_endian_bytes(repeat, 2) + std::string(data);
    // The outer modulo avoids padding complete data: 9 bytes get 3 zeros, 16 get none.
    out.append((4 - data.size() % 4) % 4, '\0');
    return out;
}

std::string gpmf_nest(std::string_view key, std::string_view items) {
    // The length has just 16 bits here, so the items must stay below 65536 bytes. They are padded
    // already, so the container needs no padding.
    return std::string(key) + '\0' + '\1' + big_endian_bytes(static_cast<std::uint32_t>(items.size()), 2) +
           std::string(items);
}

std::string gpmf_scal(const std::vector<std::int32_t>& divisors) {
    std::string data;
    for (const std::int32_t d : divisors) data += big_endian_bytes(static_cast<std::uint32_t>(d), 4);
    return gpmf_item("SCAL", 'l', 4, static_cast<std::uint16_t>(divisors.size()), data);
}

// The sample size is fixed at 16, so the text must have 16 characters.
std::string gpmf_gpsu(std::string_view text) { return gpmf_item("GPSU", 'U', 16, 1, text); }

std::string gpmf_gps5(const std::vector<std::array<std::int32_t, 5>>& samples) {
    std::string data;
    for (const auto& sample : samples)
        for (const std::int32_t value : sample) data += big_endian_bytes(static_cast<std::uint32_t>(value), 4);
    // One sample is five 4-byte values, 20 bytes.
    return gpmf_item("GPS5", 'l', 20, static_cast<std::uint16_t>(samples.size()), data);
}

std::string gpmf_gps9(const std::vector<Gps9Sample>& samples) {
    std::string data;
    for (const Gps9Sample& sample : samples) {
        for (const std::int32_t value : sample.values)
            data += big_endian_bytes(static_cast<std::uint32_t>(value), 4);
        data += big_endian_bytes(sample.dop, 2) + big_endian_bytes(sample.fix, 2);
    }
    // Type '?' marks a mixed structure described by a TYPE item; its size is 7 * 4 + 2 * 2 = 32
    // bytes.
    return gpmf_item("GPS9", '?', 32, static_cast<std::uint16_t>(samples.size()), data);
}

std::string gpmf_gpsf(std::uint32_t fix) { return gpmf_item("GPSF", 'L', 4, 1, big_endian_bytes(fix, 4)); }

std::string gpmf_gps9_payload(const std::vector<Gps9Sample>& samples) {
    // TYPE and SCAL come before the samples they describe, with one letter and one divisor for
    // each of the nine fields.
    const std::string stream = gpmf_item("TYPE", 'c', 9, 1, "lllllllSS") +
                               gpmf_scal({10000000, 10000000, 1000, 1000, 100, 1, 1000, 100, 1}) +
                               gpmf_gps9(samples);
    return gpmf_nest("DEVC", gpmf_item("DVID", 'L', 4, 1, std::string("\0\0\0\1", 4)) + gpmf_nest("STRM", stream));
}

std::string gpmf_payload(std::string_view gpsu, const std::vector<std::array<std::int32_t, 3>>& points) {
    std::vector<std::array<std::int32_t, 5>> samples;
    // Both speeds are zero; a latitude of 47.5 degrees is passed as 475000000.
    for (const auto& p : points) samples.push_back({p[0], p[1], p[2], 0, 0});
    const std::string stream =
        gpmf_gpsu(gpsu) + gpmf_scal({10000000, 10000000, 1000, 1000, 100}) + gpmf_gps5(samples);
    return gpmf_nest("DEVC", gpmf_item("DVID", 'L', 4, 1, std::string("\0\0\0\1", 4)) + gpmf_nest("STRM", stream));
}

}  // namespace vorlane::test
