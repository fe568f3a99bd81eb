// preview/: what the next upload would send, read from the log store: the table, GeoJSON and map page, and
// the summary that ends a run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// Why an image would not be uploaded, in the order the reports list them.
inline constexpr std::array<std::string_view, 6> LEFT_OUT_REASONS = {
    "duplicate", "no position", "outside the trace", "not written", "already uploaded", "not processed"};

// One image of the import path as the next upload would treat it.
struct ImageState {
    std::string image;                        // absolute path
    std::string reason;                       // one of LEFT_OUT_REASONS; empty when the image would be uploaded
    std::string sequence;                     // its sequence id, when it has one
    std::optional<std::string> capture_time;  // as recorded: "2021_05_06_10_11_12_345"
    std::optional<double> latitude, longitude;
    std::optional<double> heading;  // true heading, degrees
    std::uintmax_t bytes = 0;       // the file an upload sends
};

// A sequence the next upload would send: its images in upload order (indexes into UploadPreview::images).
struct SequencePreview {
    std::string id;
    std::string folder;  // the folder of its first image, relative to the import path ("." for the top)
    std::vector<std::size_t> images;
    std::string start, end;  // the earliest and latest capture times, as recorded
    double length_km = 0;    // along its images in capture time order
    std::uintmax_t bytes = 0;
};

struct UploadPreview {
    std::string import_path;  // absolute
    std::vector<ImageState> images;
    std::vector<SequencePreview> sequences;

    // The number of images left out for the reason.
    std::size_t left_out(std::string_view reason) const;
    std::size_t to_upload() const;
};

// Reads what the next upload of the import path would send and what it would leave out, and why, from
// the log store and the images' descriptions: the choice upload itself makes, without the network.
UploadPreview read_upload_preview(const std::string& import_path, bool skip_subfolders);

// The image's folder relative to the (absolute) import path: "." for the top, "a/b" below it.
std::string folder_below(const std::string& image, const std::string& import_path);

// "2021-05-06 10:11:12" for a recorded capture time; the text itself when it is not one.
std::string readable_capture_time(const std::string& recorded);

}  // namespace vorlane
