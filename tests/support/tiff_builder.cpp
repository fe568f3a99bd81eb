/*
 * Builds small little-endian TIFF structures in memory. The entry helpers encode single values;
 * build_tiff first computes where each directory goes, then writes the directories into a
 * zero-filled buffer while longer values collect in a second string that is joined on behind it.
 * Positions therefore depend on the entry counts, which must be final before any pointer is filled
 * in.
 */
#include "support/tiff_builder.hpp"

namespace vorlane::test {
namespace {

// Overwrites bytes in place, low byte first, so `out` must already reach to at + 2. For example,
// 0x8769 is stored as 69 87.
void put16(std::string& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::size_t at, std::uint32_t v) {
    put16(out, at, v & 0xFFFF);
    put16(out, at + 2, v >> 16);
}

std::string le32(std::uint32_t v) {
    std::string out(4, '\0');
    put32(out, 0, v);
    return out;
}

// A 2-byte entry count, 12 bytes for each entry and the 4-byte offset of the next directory: one
// entry takes 18 bytes.
std::size_t directory_size(std::size_t entries) { return 2 + 12 * entries + 4; }

}  // namespace

TiffEntry ascii_entry(std::uint16_t tag, const std::string& text) {
    // The count includes the closing NUL: "AB" has count 3.
    return {tag, 2, static_cast<std::uint32_t>(text.size() + 1), text + '\0', std::nullopt};
}

TiffEntry short_entry(std::uint16_t tag, std::uint16_t value) {
    std::string bytes(2, '\0');
    put16(bytes, 0, value);
    return {tag, 3, 1, bytes, std::nullopt};
}

TiffEntry rational_entry(std::uint16_t tag, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& values) {
    std::string bytes;
    // Each rational takes 8 bytes, numerator first, but adds only 1 to the count.
    for (const auto& [n, d] : values) bytes += le32(n) + le32(d);
    return {tag, 5, static_cast<std::uint32_t>(values.size()), bytes, std::nullopt};
}

std::string build_tiff(const std::vector<TiffEntry>& ifd0, const std::vector<TiffEntry>& exif,
                       const std::vector<TiffEntry>& gps, const std::vector<TiffEntry>& ifd1,
                       const std::string& thumbnail) {
    std::vector<TiffEntry> primary = ifd0;
    // The pointer entries go in with value 0 now, because their presence changes the directory's
    // size and so the offsets they will hold.
    if (!exif.empty()) primary.push_back({0x8769, 4, 1, le32(0), std::nullopt});
    if (!gps.empty()) primary.push_back({0x8825, 4, 1, le32(0), std::nullopt});
    std::vector<TiffEntry> second = ifd1;
    if (!thumbnail.empty()) {
        // These two must stay the last entries of IFD1, in this order: the thumbnail's offset is
        // filled in at the end by position, as entry size() - 2.
        second.push_back({0x0201, 4, 1, le32(0), std::nullopt});
        second.push_back({0x0202, 4, 1, le32(static_cast<std::uint32_t>(thumbnail.size())), std::nullopt});
    }

    const std::size_t ifd0_at = 8;
    // With one entry of its own and an Exif pointer, IFD0 takes 2 + 24 + 4 = 30 bytes, so the Exif
    // directory starts at 38. An empty directory takes no room.
    const std::size_t exif_at = ifd0_at + directory_size(primary.size());
    const std::size_t gps_at = exif_at + (exif.empty() ? 0 : directory_size(exif.size()));
    const std::size_t ifd1_at = gps_at + (gps.empty() ? 0 : directory_size(gps.size()));
    std::size_t data_at = ifd1_at + (second.empty() ? 0 : directory_size(second.size()));
    // Goes by tag, so an entry with one of these tags that the caller put in ifd0 gets the
    // computed value too.
    for (TiffEntry& entry : primary) {
        if (entry.tag == 0x8769) entry.value = le32(static_cast<std::uint32_t>(exif_at));
        if (entry.tag == 0x8825) entry.value = le32(static_cast<std::uint32_t>(gps_at));
    }

    // The length is given because the literal holds a NUL, at which the string would otherwise
    // end.
    std::string out = std::string("II*\0", 4) + le32(ifd0_at);
    out.resize(data_at, '\0');
    std::string data;
    auto write_directory = [&](std::size_t at, const std::vector<TiffEntry>& entries) {
        put16(out, at, static_cast<std::uint32_t>(entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const TiffEntry& e = entries[i];
            const std::size_t slot = at + 2 + 12 * i;
            put16(out, slot, e.tag);
            put16(out, slot + 2, e.type);
            put32(out, slot + 4, e.count);
            // Values of up to 4 bytes sit in the entry itself, padded with zeros. A given offset
            // forces the other branch even for a short value.
            if (e.value.size() <= 4 && !e.offset) {
                out.replace(slot + 8, e.value.size(), e.value);
            } else {
                // The value is stored even when a given offset points elsewhere, so only the
                // pointer is wrong.
                put32(out, slot + 8, e.offset.value_or(static_cast<std::uint32_t>(data_at + data.size())));
                data += e.value;
                if (data.size() % 2) data += '\0';  // values start on word boundaries
            }
        }
        put32(out, at + 2 + 12 * entries.size(), 0);  // no next directory
    };
    write_directory(ifd0_at, primary);
    if (!exif.empty()) write_directory(exif_at, exif);
    if (!gps.empty()) write_directory(gps_at, gps);
    if (second.empty()) return out + data;
    // Replaces the 0 that write_directory put at the end of IFD0, which links IFD1 as the next
    // directory.
    put32(out, ifd0_at + 2 + 12 * primary.size(), static_cast<std::uint32_t>(ifd1_at));
    write_directory(ifd1_at, second);
    if (!thumbnail.empty())
        put32(out, ifd1_at + 2 + 12 * (second.size() - 2) + 8, static_cast<std::uint32_t>(data_at + data.size()));
    return out + data + thumbnail;
}

}  // namespace vorlane::test
