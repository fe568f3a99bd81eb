#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::test {

// One directory entry as stored: tag, TIFF type number, count, and the value's little-endian bytes.
struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::string value;
    std::optional<std::uint32_t> offset;  // stored in place of the value's real offset (to break it)
};

TiffEntry ascii_entry(std::uint16_t tag, const std::string& text);  // NUL added
TiffEntry short_entry(std::uint16_t tag, std::uint16_t value);
TiffEntry rational_entry(std::uint16_t tag, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& values);

// A little-endian TIFF structure written byte by byte, entries in the given order (not sorted), so that
// tests can make EXIF data that no library would write. Exif and GPS directories get their pointers in
// IFD0 (after its own entries) when they have entries. A thumbnail directory (IFD1) follows IFD0 when it
// has entries; a thumbnail given is put at the end, its offset and length added to IFD1.
std::string build_tiff(const std::vector<TiffEntry>& ifd0, const std::vector<TiffEntry>& exif = {},
                       const std::vector<TiffEntry>& gps = {}, const std::vector<TiffEntry>& ifd1 = {},
                       const std::string& thumbnail = "");

}  // namespace vorlane::test
