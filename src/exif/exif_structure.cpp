/*
 * Works on raw TIFF-structured EXIF bytes, without decoding them through the library. The cleaner
 * takes its own copy, validates the header and primary directory, drops unreadable entries by
 * closing the gaps, and then follows the pointers of the entries that remain into the
 * sub-directories. Since the copy keeps its length, value offsets stay valid after entries move.
 * Two read-only functions beside it walk the same layout: one gathers the tags of each directory
 * and gives up at the first broken one, the other looks up a single text entry and tolerates a
 * damaged directory.
 */
#include "exif/exif_structure.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include <exiv2/error.hpp>

#include "base/text.hpp"

namespace vorlane {
namespace {

constexpr std::uint16_t EXIF_POINTER = 0x8769;
constexpr std::uint16_t GPS_POINTER = 0x8825;
constexpr std::uint16_t INTEROPERABILITY_POINTER = 0xA005;
// Tag (2 bytes), type (2), count (4), then the value or its offset (4); hence the +2, +4 and +8
// used on entry positions.
constexpr std::size_t ENTRY_SIZE = 12;

// Bytes per value of a TIFF type; 0 for a type the EXIF standard does not define.
std::size_t type_size(std::uint32_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7: return 1;  // BYTE, ASCII, SBYTE, UNDEFINED
        case 3:
        case 8: return 2;  // SHORT, SSHORT
        case 4:
        case 9:
        case 11:
        case 13: return 4;  // LONG, SLONG, FLOAT, IFD
        case 5:
        case 10:
        case 12: return 8;  // RATIONAL, SRATIONAL, DOUBLE
        default: return 0;
    }
}

// Numbers of TIFF data in its byte order.
std::uint32_t read_u16(std::string_view data, std::size_t at, bool little_endian) {
    // The cast to an unsigned byte matters: where char is signed, 0x87 would otherwise widen to a
    // negative number and spoil the shifts. No bounds are checked here, so the caller must know
    // that at + 1 lies inside the data.
    const std::uint32_t b0 = static_cast<std::uint8_t>(data[at]), b1 = static_cast<std::uint8_t>(data[at + 1]);
    return little_endian ? (b1 << 8 | b0) : (b0 << 8 | b1);
}
std::uint32_t read_u32(std::string_view data, std::size_t at, bool little_endian) {
    // Built from two 16-bit halves, the first being the low one in little-endian data: 26 00 00 00
    // gives first 0x26, second 0, so 38.
    const std::uint32_t first = read_u16(data, at, little_endian), second = read_u16(data, at + 2, little_endian);
    return little_endian ? (second << 16 | first) : (first << 16 | second);
}

// Walks the directories of a copy of the data, checking every offset against its size, and removes the
// entries that cannot be read from the copy.
class DirectoryCleaner {
public:
    explicit DirectoryCleaner(std::string_view data) : data_(data) {}

    ReadableExif clean() {
        // The header is 8 bytes: byte order mark, the number 42 and the offset of the primary
        // directory. With this check the reads at 2 and 4 need none of their own.
        if (data_.size() < 8) fail("the EXIF data is too short (" + std::to_string(data_.size()) + " bytes)");
        if (data_.compare(0, 2, "II") == 0)
            little_endian_ = true;
        else if (data_.compare(0, 2, "MM") == 0)
            little_endian_ = false;
        else
            fail("the EXIF data has no valid byte order mark");
        if (u16(2) != 42) fail("the EXIF data has no valid TIFF header");
        const std::size_t offset = u32(4);
        // An unreadable primary directory ends the whole run with an exception, since every other
        // directory is reached from it.
        if (const std::string problem = directory_problem("IFD0", offset); !problem.empty()) fail(problem);
        clean_directory("IFD0", offset, true);
        // The thumbnail directory follows the primary one; one that cannot be read is left to the library.
        const std::size_t link = offset + 2 + ENTRY_SIZE * u16(offset);
        // The entry count in link was read again after cleaning, so this finds the link where
        // clean_directory moved it. Data that ends before the link counts as having no thumbnail
        // directory.
        const std::size_t thumbnail = link + 4 <= data_.size() ? u32(link) : 0;
        // The lookup in cleaned_ stops a link that leads back to a directory already handled.
        if (thumbnail != 0 && directory_problem("IFD1", thumbnail).empty() && cleaned_.count(thumbnail) == 0)
            clean_directory("IFD1", thumbnail, false);
        // Both members are moved out, so a cleaner serves for one call.
        return {std::move(data_), std::move(skipped_)};
    }

private:
    [[noreturn]] static void fail(const std::string& what) { throw std::runtime_error(what); }

    std::uint32_t u16(std::size_t at) const { return read_u16(data_, at, little_endian_); }
    std::uint32_t u32(std::size_t at) const { return read_u32(data_, at, little_endian_); }
    void put16(std::size_t at, std::uint32_t value) {
        const char low = static_cast<char>(value & 0xFF), high = static_cast<char>((value >> 8) & 0xFF);
        data_[at] = little_endian_ ? low : high;
        data_[at + 1] = little_endian_ ? high : low;
    }

    // Why the directory at `offset` cannot be read, or empty when its entries lie inside the data.
    std::string directory_problem(const std::string& name, std::size_t offset) const {
        // The first comparison must come first: with an offset beyond the end, the unsigned
        // subtraction would wrap to a huge number and pass.
        if (offset > data_.size() || data_.size() - offset < 2)
            return "the " + name + " directory lies outside the EXIF data (offset " + hex_number(offset, 4) + ")";
        // Compares whole entries that fit with the count claimed: with 50 bytes and offset 8, (50
        // - 8 - 2) / 12 = 3, so a count of 4 is refused.
        if ((data_.size() - offset - 2) / ENTRY_SIZE < u16(offset))
            return "the " + name + " directory runs past the end of the EXIF data";
        return {};
    }

    // Why an entry cannot be read, or empty.
    std::string entry_problem(const std::string& name, std::size_t entry, bool primary) const {
        const std::uint32_t tag = u16(entry);
        const std::uint32_t type = u16(entry + 2);
        const std::size_t unit = type_size(type);
        const std::size_t count = u32(entry + 4);
        // Named only when something is wrong: most entries are fine.
        const auto what = [&] { return "tag " + hex_number(tag, 4) + " of the " + name + " directory"; };
        if (unit == 0) return what() + " has the unknown type " + std::to_string(type);
        // Dividing the size, not multiplying the count, bounds count * unit by the data size
        // before the product is used below.
        if (count > data_.size() / unit) return what() + " claims more data than the EXIF data holds";
        // Up to 4 bytes sit in the entry itself: two SHORTs do, while three take 6 bytes and are
        // stored at an offset.
        if (count * unit > 4) {
            const std::size_t at = u32(entry + 8);
            if (at > data_.size() || data_.size() - at < count * unit)
                return "the value of " + what() + " lies outside the EXIF data";
        }
        // A pointer whose target cannot be read is itself a bad entry, so it is dropped and the
        // sub-directory goes with it.
        if (primary && (tag == EXIF_POINTER || tag == GPS_POINTER) && count >= 1 && unit == 4)
            return directory_problem(tag == EXIF_POINTER ? "Exif" : "GPS", u32(entry + 8));
        return {};
    }

    void clean_directory(const std::string& name, std::size_t offset, bool primary) {
        cleaned_.insert(offset);
        const std::size_t count = u16(offset);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t entry = offset + 2 + ENTRY_SIZE * i;
            if (const std::string problem = entry_problem(name, entry, primary); !problem.empty()) {
                skipped_.push_back(problem);
                continue;
            }
            // Kept entries slide down over dropped ones: if the second of four is bad, the third
            // moves to slot 1 and the fourth to slot 2. The target is never above the source, so
            // no unread entry is overwritten.
            const std::size_t to = offset + 2 + ENTRY_SIZE * kept++;
            if (to != entry) data_.replace(to, ENTRY_SIZE, data_, entry, ENTRY_SIZE);
        }
        // Nothing was dropped, so the directory's bytes stay as they are. In both branches
        // descending waits until the entries have their final places.
        if (kept == count) {
            for (std::size_t i = 0; i < count; ++i) descend(offset + 2 + ENTRY_SIZE * i, primary);
            return;
        }
        // The link to the next directory follows the last entry; it moves up with the entries.
        const std::size_t old_link = offset + 2 + ENTRY_SIZE * count;
        const std::size_t new_link = offset + 2 + ENTRY_SIZE * kept;
        // A missing link becomes 0, which ends the chain. Writing it always fits, as at least one
        // 12-byte entry was removed: at offset 8 with 3 entries and 2 kept, it moves from 46 to
        // 34.
        const std::string link = old_link + 4 <= data_.size() ? data_.substr(old_link, 4) : std::string(4, '\0');
        data_.replace(new_link, 4, link);
        put16(offset, static_cast<std::uint32_t>(kept));
        for (std::size_t i = 0; i < kept; ++i) descend(offset + 2 + ENTRY_SIZE * i, primary);
    }

    void descend(std::size_t entry, bool primary) {
        const std::uint32_t tag = u16(entry);
        // Checking cleaned_ before recursing is what ends a cycle of these pointers, because
        // clean_directory records its offset before it descends.
        if (!primary && tag == INTEROPERABILITY_POINTER && u32(entry + 4) >= 1 && type_size(u16(entry + 2)) == 4) {
            // Only the Exif directory points to it; one that cannot be read is left to the library.
            const std::size_t offset = u32(entry + 8);
            if (directory_problem("Interoperability", offset).empty() && cleaned_.count(offset) == 0)
                clean_directory("Interoperability", offset, false);
            return;
        }
        if (!primary || (tag != EXIF_POINTER && tag != GPS_POINTER)) return;
        // entry_problem lets a pointer with no value or a type of another size stay, so it is kept
        // as an ordinary entry and not followed.
        if (u32(entry + 4) < 1 || type_size(u16(entry + 2)) != 4) return;
        const std::string name = tag == EXIF_POINTER ? "Exif" : "GPS";
        // Checked before, but a sub-directory cleaned already may overlap this entry and have moved it.
        if (const std::string problem = directory_problem(name, u32(entry + 8)); !problem.empty())
            fail("the directories of the EXIF data overlap: " + problem);
        // Passing false for primary keeps Exif and GPS pointers inside a sub-directory from being
        // followed.
        clean_directory(name, u32(entry + 8), false);
    }

    std::string data_;
    bool little_endian_ = true;
    std::vector<std::string> skipped_;
    std::set<std::size_t> cleaned_;  // offsets of the directories cleaned, so that none is cleaned twice
};

}  // namespace

ReadableExif readable_exif(std::string_view tiff) { return DirectoryCleaner(tiff).clean(); }

// Absent when the header is too short or unmarked, or when any directory reached is broken; a
// partial set is never returned. Entry types and values are not validated, and a tag repeated in
// one directory appears once.
std::optional<std::set<std::pair<ExifDirectory, std::uint16_t>>> exif_entries(std::string_view tiff) {
    if (tiff.size() < 8 || (tiff.compare(0, 2, "II") != 0 && tiff.compare(0, 2, "MM") != 0)) return std::nullopt;
    const bool little_endian = tiff[0] == 'I';
    const auto u16 = [&](std::size_t at) { return read_u16(tiff, at, little_endian); };
    const auto u32 = [&](std::size_t at) { return read_u32(tiff, at, little_endian); };

    std::set<std::pair<ExifDirectory, std::uint16_t>> entries;
    std::set<std::size_t> visited;
    // The entries of the directory at `offset`; the offset of the next directory, or 0.
    const auto walk =
        [&](ExifDirectory directory, std::size_t offset,
            std::vector<std::pair<ExifDirectory, std::size_t>>& below) -> std::optional<std::size_t> {
        // An offset met a second time counts as broken, which also guarantees that the walk ends
        // on circular pointers.
        if (offset > tiff.size() || tiff.size() - offset < 2 || !visited.insert(offset).second)
            return std::nullopt;
        const std::size_t count = u16(offset);
        if ((tiff.size() - offset - 2) / ENTRY_SIZE < count) return std::nullopt;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t entry = offset + 2 + ENTRY_SIZE * i;
            const auto tag = static_cast<std::uint16_t>(u16(entry));
            entries.emplace(directory, tag);
            const bool pointer =
                (directory == ExifDirectory::Primary && (tag == EXIF_POINTER || tag == GPS_POINTER)) ||
                (directory == ExifDirectory::Exif && tag == INTEROPERABILITY_POINTER);
            if (pointer && u32(entry + 4) >= 1 && type_size(u16(entry + 2)) == 4)
                below.emplace_back(tag == EXIF_POINTER  ? ExifDirectory::Exif
                                   : tag == GPS_POINTER ? ExifDirectory::Gps
                                                        : ExifDirectory::Interoperability,
                                   u32(entry + 8));
        }
        const std::size_t link = offset + 2 + ENTRY_SIZE * count;
        return link + 4 <= tiff.size() ? u32(link) : 0;
    };

    std::vector<std::pair<ExifDirectory, std::size_t>> pending;
    const std::optional<std::size_t> next = walk(ExifDirectory::Primary, u32(4), pending);
    if (!next) return std::nullopt;
    // Only the primary directory's link is followed; for the others the returned offset serves
    // just as a sign of success.
    if (*next != 0) pending.emplace_back(ExifDirectory::Thumbnail, *next);
    while (!pending.empty()) {
        // Taken by copy, because the element is popped and walk may then grow the same vector.
        const auto [directory, offset] = pending.back();
        pending.pop_back();
        // This tests whether the optional holds a value, so a directory whose next offset is 0
        // still passes.
        if (!walk(directory, offset, pending)) return std::nullopt;
    }
    return entries;
}

PrimaryEntry primary_entry(std::string_view tiff, std::uint16_t tag) {
    PrimaryEntry found;
    if (tiff.size() < 8) return found;
    const bool little_endian = tiff[0] == 'I';
    const auto u16 = [&](std::size_t at) { return read_u16(tiff, at, little_endian); };
    const auto u32 = [&](std::size_t at) { return read_u32(tiff, at, little_endian); };
    const std::size_t offset = u32(4);
    if (offset > tiff.size() || tiff.size() - offset < 2) return found;
    // A count too large for the data is cut to the entries that fit, so a truncated directory can
    // still yield its tag: a count of 5 with room for 3 reads 3.
    const std::size_t count = std::min<std::size_t>(u16(offset), (tiff.size() - offset - 2) / ENTRY_SIZE);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = offset + 2 + ENTRY_SIZE * i;
        if (u16(entry) != tag) continue;
        const std::size_t size = u32(entry + 4);
        // For text the count is the size in bytes. "Hi" with its NUL takes 3 and is read from the
        // entry itself; 12 bytes are read at the stored offset.
        const std::size_t at = size > 4 ? u32(entry + 8) : entry + 8;
        if (u16(entry + 2) != 2 || at > tiff.size() || tiff.size() - at < size) {
            // The search goes on after a match, so with a repeated tag the last one decides, even
            // when it replaces readable text with this result.
            found = {PrimaryEntry::Kind::other, {}};
            continue;
        }
        const std::string_view value = tiff.substr(at, size);
        // The text ends at the first NUL; without one, the whole value is taken.
        found = {PrimaryEntry::Kind::text, std::string(value.substr(0, value.find('\0')))};
    }
    return found;
}

void mute_exif_library() {
    // The static initialiser runs once, even with several threads calling, and the comma
    // expression merely gives it a value to store. The log level belongs to the library as a
    // whole, so its messages are silenced for the entire process.
    static const bool muted = (Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute), true);
    (void)muted;
}

}  // namespace vorlane
