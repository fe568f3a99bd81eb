/*
 * Works out what the next upload of an import path would do with its images, and sends nothing.
 * read_upload_preview takes the selection upload makes, fills one ImageState for each image from
 * the log store, then groups the images without a left-out reason into sequences. An empty reason
 * is the mark of an image to be uploaded, and the counts rest on it. Sequences refer to images by
 * index, so they are measured once the image list is complete.
 */
#include "preview/upload_preview.hpp"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "base/capture_time.hpp"
#include "base/datetime.hpp"
#include "base/description_record.hpp"
#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "base/ordered_executor.hpp"
#include "base/path_parts.hpp"
#include "geo/geo.hpp"
#include "log_store/processing.hpp"
#include "upload/upload_selection.hpp"

namespace vorlane {
namespace {

// A missing member and one of another type both give nothing, so an odd record leaves a field
// unset.
std::optional<double> number_member(const Json& record, const char* name) {
    const auto it = record.find(name);
    if (it == record.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Fills time, position and heading from the image's description, or from its geotag result when it has
// no description.
void read_properties(ImageState& state) {
    const std::string log_root = log_rootpath(state.image);
    Json record = load_json(property_file(log_root, IMAGE_DESCRIPTION_PROCESS));
    // The fallback is for the whole record: a description that lacks a position is not completed
    // from the geotag result.
    if (!record.is_object() || record.empty()) record = load_json(property_file(log_root, GEOTAG_PROCESS));
    if (!record.is_object()) return;
    const auto time = record.find(VOR_CAPTURE_TIME);
    if (time != record.end() && time->is_string()) state.capture_time = time->get<std::string>();
    state.latitude = number_member(record, VOR_LATITUDE);
    state.longitude = number_member(record, VOR_LONGITUDE);
    const auto heading = record.find(VOR_COMPASS_HEADING);
    if (heading != record.end() && heading->is_object()) state.heading = number_member(*heading, TRUE_HEADING);
    // An image with an upload key keeps it; the sequence record only serves images that have no id
    // yet.
    if (state.sequence.empty()) {
        const Json sequence = load_json(property_file(log_root, SEQUENCE_PROCESS));
        const auto uuid = sequence.is_object() ? sequence.find(VOR_SEQUENCE_UUID) : sequence.end();
        if (uuid != sequence.end() && uuid->is_string()) state.sequence = uuid->get<std::string>();
    }
}

// The size comes from the processed copy when there is one; a size that cannot be read counts as
// 0.
std::uintmax_t size_of_sent_file(const std::string& image) {
    const std::string processed = processed_images_rootpath(image);
    std::error_code error;
    const std::uintmax_t size =
        std::filesystem::file_size(processed_copy_exists(processed) ? processed : image, error);
    return error ? 0 : size;
}

// The sequence id the upload groups an image by, or empty when the image has no upload parameters.
std::string upload_key(const std::string& image) {
    const Json params = load_json(property_file(log_rootpath(image), UPLOAD_PARAMS_PROCESS));
    const auto key = params.is_object() ? params.find("key") : params.end();
    if (key == params.end() || key->is_null()) return "";
    // A key that is not a text is used as its JSON text.
    return json_value_text(*key);
}

// Why an image that upload does not send is left out.
std::string left_out_reason(const std::string& image, bool ready) {
    // The order of the tests decides when several hold: an uploaded image that is also a duplicate
    // counts as "already uploaded".
    if (has_marker(log_rootpath(image), UPLOAD_SUCCESS_MARKER)) return "already uploaded";
    if (is_duplicate(image)) return "duplicate";
    if (process_status(image, GEOTAG_PROCESS, ProcessStatus::failed)) {
        // Any recorded reason other than the trace one is reported as "no position".
        return failure_reason(image, GEOTAG_PROCESS) == FAILURE_REASON_OUTSIDE_TRACE ? "outside the trace"
                                                                                     : "no position";
    }
    // Described but its EXIF data does not hold the description, or the writing failed.
    if (ready || process_status(image, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::failed)) return "not written";
    return "not processed";
}

// Expects a sequence whose totals are still at their defaults: bytes are added to what is there,
// so a second call would double them.
void measure(SequencePreview& sequence, const std::vector<ImageState>& images) {
    std::vector<const ImageState*> by_time;
    for (const std::size_t i : sequence.images) {
        const ImageState& image = images[i];
        sequence.bytes += image.bytes;
        if (image.capture_time) {
            // Recorded times run from year to milliseconds, so comparing them as text puts them in
            // time order: "2021_05_06_10_11_12_345" comes before "2021_05_06_10_11_13_000". An
            // empty start means no time was seen yet.
            if (sequence.start.empty() || *image.capture_time < sequence.start)
                sequence.start = *image.capture_time;
            if (sequence.end.empty() || *image.capture_time > sequence.end) sequence.end = *image.capture_time;
        }
        // An image without a full position is passed over, and the distance runs straight between
        // its neighbours.
        if (image.latitude && image.longitude) by_time.push_back(&image);
    }
    // Images without a time sort first, and equal times keep their upload order because the sort
    // is stable.
    std::stable_sort(by_time.begin(), by_time.end(), [](const ImageState* a, const ImageState* b) {
        return a->capture_time.value_or("") < b->capture_time.value_or("");
    });
    double metres = 0;
    // Each position is paired with the one before it, so fewer than two give length 0, and gaps of
    // 400 and 850 metres give 1.25 km.
    for (std::size_t i = 1; i < by_time.size(); ++i) {
        metres += gps_distance(*by_time[i - 1]->latitude, *by_time[i - 1]->longitude, *by_time[i]->latitude,
                               *by_time[i]->longitude);
    }
    sequence.length_km = metres / 1000.0;
}

}  // namespace

std::size_t UploadPreview::left_out(std::string_view reason) const {
    return static_cast<std::size_t>(
        std::count_if(images.begin(), images.end(), [&](const ImageState& s) { return s.reason == reason; }));
}

std::size_t UploadPreview::to_upload() const { return left_out(""); }

UploadPreview read_upload_preview(const std::string& import_path, bool skip_subfolders) {
    UploadPreview preview;
    preview.import_path = absolute_path(import_path);
    const UploadSelection selection = select_upload_images(import_path, skip_subfolders);
    const std::vector<std::string> sent = images_to_send(selection.ready);
    const std::unordered_set<std::string> sent_set(sent.begin(), sent.end());
    // An image that is ready but not in the sent set goes to left_out_reason with ready true, and
    // ends as "not written" unless an earlier test applies.
    const std::unordered_set<std::string> ready_set(selection.ready.begin(), selection.ready.end());

    // Holds positions in preview.sequences, not pointers, because push_back can move the elements.
    std::unordered_map<std::string, std::size_t> sequence_index;
    // The records of the images are read on every core, and taken in the order of the images.
    std::vector<ImageState> states(selection.all_images.size());
    // Each call writes only its own element of states, which has its full size beforehand, so
    // calls can run side by side.
    const auto read_state = [&](std::size_t i) {
        const std::string& image = selection.all_images[i];
        ImageState& state = states[i];
        state.image = image;
        if (sent_set.contains(image)) state.sequence = upload_key(image);
        // Without upload parameters upload refuses the image.
        if (state.sequence.empty())
            state.reason =
                sent_set.contains(image) ? "not processed" : left_out_reason(image, ready_set.contains(image));
        // Must come after the reason is settled: it can fill an empty sequence from the sequence
        // record, which would then pass for an upload key.
        read_properties(state);
        state.bytes = size_of_sent_file(image);
    };
    run_in_order(selection.all_images.size(), read_state, [&](std::size_t i) {
        const std::string& image = selection.all_images[i];
        ImageState& state = states[i];
        const std::size_t index = preview.images.size();
        if (state.reason.empty()) {
            // Offers the next free position: with two sequences known, a new id gets 2 and is
            // appended, while a known id returns its earlier position.
            const auto [found, added] = sequence_index.try_emplace(state.sequence, preview.sequences.size());
            if (added) {
                SequencePreview sequence;
                sequence.id = state.sequence;
                sequence.folder = folder_below(image, preview.import_path);
                preview.sequences.push_back(std::move(sequence));
            }
            preview.sequences[found->second].images.push_back(index);
        }
        // Moved last, because the steps above still read the state's reason and sequence.
        preview.images.push_back(std::move(state));
    });
    for (SequencePreview& sequence : preview.sequences) measure(sequence, preview.images);
    return preview;
}

std::string folder_below(const std::string& image, const std::string& import_path) {
    const std::string folder = folder_of(image);
    if (folder == import_path) return ".";
    // The slash is part of the test, so "/data/run10" is not taken to be below "/data/run1". A
    // folder elsewhere is returned whole.
    if (folder.starts_with(import_path + "/")) return folder.substr(import_path.size() + 1);
    return folder;
}

std::string readable_capture_time(const std::string& recorded) {
    const std::optional<DateTime> time = DateTime::try_strptime(recorded, CAPTURE_TIME_FORMAT);
    // The fraction is dropped: "2021_05_06_10_11_12_345" becomes "2021-05-06 10:11:12".
    return time ? time->strftime("%Y-%m-%d %H:%M:%S") : recorded;
}

}  // namespace vorlane
