/*
 * Formats an upload preview as plain text lines for the console and supplies the number formats
 * that the HTML page shares. The table is first collected as rows of strings, header and total
 * included, because the column widths can only be known once every cell exists. A second pass pads
 * the cells and joins them into lines. The count of images left out is added at the end, whether
 * or not there are sequences.
 */
#include "preview/preview_table.hpp"

#include <algorithm>
#include <cstdio>

#include "base/utils.hpp"

namespace vorlane {
namespace {

std::string fixed2(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Width is counted in bytes. Text that already fills the column is returned uncut, and that early
// return also keeps the unsigned subtraction below from wrapping around.
std::string padded(const std::string& text, std::size_t width, bool right) {
    if (text.size() >= width) return text;
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

}  // namespace

// Decimal megabytes: 1234567 bytes become 1.234567 and are printed as "1.23".
std::string megabytes_text(std::uintmax_t bytes) { return fixed2(static_cast<double>(bytes) / 1e6); }

std::string kilometres_text(double km) { return fixed2(km); }

// The parts follow the order of LEFT_OUT_REASONS, not that of the images, so the text is the same
// however the images are sorted. A reason missing from that list would not be shown.
std::string left_out_counts(const UploadPreview& preview) {
    std::string text;
    for (const std::string_view reason : LEFT_OUT_REASONS) {
        const std::size_t count = preview.left_out(reason);
        if (count == 0) continue;
        if (!text.empty()) text += ", ";
        text += std::string(reason) + " " + std::to_string(count);
    }
    return text;
}

std::vector<std::string> preview_table_lines(const UploadPreview& preview) {
    std::vector<std::string> lines;
    if (preview.sequences.empty()) {
        lines.push_back("No sequence to upload under " + preview.import_path + ".");
    } else {
        const std::vector<std::string> header = {"#",  "folder", "images", "first capture", "last capture",
                                                 "km", "MB"};
        std::vector<std::vector<std::string>> rows = {header};
        std::size_t images = 0;
        double km = 0;
        std::uintmax_t bytes = 0;
        for (std::size_t i = 0; i < preview.sequences.size(); ++i) {
            const SequencePreview& s = preview.sequences[i];
            rows.push_back({std::to_string(i + 1), force_decode(s.folder), std::to_string(s.images.size()),
                            readable_capture_time(s.start), readable_capture_time(s.end),
                            kilometres_text(s.length_km), megabytes_text(s.bytes)});
            // The totals add up the unrounded values, so they can differ from the sum of the
            // printed rows: two sequences of 0.004 km each print 0.00, while the total of 0.008
            // prints 0.01.
            images += s.images.size();
            km += s.length_km;
            bytes += s.bytes;
        }
        rows.push_back({"", "total", std::to_string(images), "", "", kilometres_text(km), megabytes_text(bytes)});
        // Text columns to the left, numbers to the right.
        const bool right[] = {true, false, true, false, false, true, true};
        // Widths, alignment flags and cells are all indexed by column. A new column must be added
        // to the header, every row and the flags alike, or the indexing runs past the end.
        std::vector<std::size_t> widths(header.size(), 0);
        for (const auto& row : rows)
            for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
        lines.push_back("Sequences to upload from " + force_decode(preview.import_path) + ":");
        for (const auto& row : rows) {
            std::string line;
            // Each cell is preceded by two spaces, which both indents the line and separates the
            // columns.
            for (std::size_t c = 0; c < row.size(); ++c) line += "  " + padded(row[c], widths[c], right[c]);
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
        }
    }
    const std::size_t left_out = preview.images.size() - preview.to_upload();
    if (left_out == 0) {
        lines.push_back("No image left out.");
    } else {
        lines.push_back("Left out: " + std::to_string(left_out) + " images (" + left_out_counts(preview) + ").");
    }
    return lines;
}

}  // namespace vorlane
