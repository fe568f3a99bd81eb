/*
 * Turns an upload preview into GeoJSON for the map page. A first pass over the sequences emits
 * their lines and notes which sequence each image belongs to; a second pass over all images uses
 * that note to give every point its sequence number and colour. Lines therefore precede points in
 * the feature list. Sequence indexes count from 0 inside the code and are written from 1, so that
 * they agree with the numbers shown to the user.
 */
#include "preview/preview_geojson.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

#include "base/capture_time.hpp"
#include "base/datetime.hpp"
#include "base/utils.hpp"

namespace vorlane {
namespace {

// Saturated colours far from grey and red, in the order the sequences take them.
constexpr const char* SEQUENCE_COLOURS[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd",
                                            "#17becf", "#e377c2", "#bcbd22", "#8c564b"};

// An ISO 8601 UTC time for a recorded capture time, or the text itself when it is not one.
Json iso_time(const std::optional<std::string>& recorded) {
    if (!recorded) return nullptr;
    const std::optional<DateTime> time = DateTime::try_strptime(*recorded, CAPTURE_TIME_FORMAT);
    // Only the first three characters of the fraction are kept, which cuts to milliseconds rather
    // than rounding: a fraction of 123456 gives ".123Z".
    return time ? time->strftime("%Y-%m-%dT%H:%M:%S.") + time->strftime("%f").substr(0, 3) + "Z" : *recorded;
}

// GeoJSON puts longitude before latitude; the page script swaps them back for Leaflet. Both
// optionals are dereferenced unchecked, so callers must first test that they are set.
Json position(const ImageState& image) { return Json::array({*image.longitude, *image.latitude}); }

// The slash is part of the prefix, so an import path of "/a/b" does not shorten "/a/bc/x.jpg",
// which is returned whole.
std::string relative_path(const std::string& image, const std::string& import_path) {
    if (image.starts_with(import_path + "/")) return image.substr(import_path.size() + 1);
    return image;
}

}  // namespace

// The palette has eight colours and wraps around: sequence 8 gets the colour of sequence 0 again.
std::string sequence_colour(std::size_t n) { return SEQUENCE_COLOURS[n % std::size(SEQUENCE_COLOURS)]; }

// Every reason not named here, an empty one included, falls through to red.
std::string left_out_colour(const std::string& reason) {
    if (reason == "duplicate") return "#9e9e9e";
    if (reason == "already uploaded") return "#616161";
    return "#d62728";
}

Json preview_geojson(const UploadPreview& preview) {
    Json features = Json::array();
    // Maps an image index to the index of its sequence; it stays empty for an image that belongs
    // to none. The second loop relies on it, so the sequences must be handled first.
    std::vector<std::optional<std::size_t>> sequence_of(preview.images.size());
    for (std::size_t n = 0; n < preview.sequences.size(); ++n) {
        const SequencePreview& sequence = preview.sequences[n];
        // Pointers into preview.images, which stays unchanged throughout, so sorting them reorders
        // the line without moving any image.
        std::vector<const ImageState*> placed;
        for (const std::size_t i : sequence.images) {
            sequence_of[i] = n;
            if (preview.images[i].latitude && preview.images[i].longitude) placed.push_back(&preview.images[i]);
        }
        // Times are compared as text. An image without a time sorts first, as an empty string, and
        // images with equal times keep the order they have in the sequence.
        std::stable_sort(placed.begin(), placed.end(), [](const ImageState* a, const ImageState* b) {
            return a->capture_time.value_or("") < b->capture_time.value_or("");
        });
        Json coordinates = Json::array();
        for (const ImageState* image : placed) coordinates.push_back(position(*image));
        // A line needs two positions: a sequence of one image is a line of no length.
        if (coordinates.size() == 1) coordinates.push_back(coordinates.front());
        Json properties = Json::object();
        properties["kind"] = "sequence";
        properties["number"] = n + 1;
        properties["id"] = sequence.id;
        properties["folder"] = force_decode(sequence.folder);
        // Counts all images of the sequence, also those without a position, so it can exceed the
        // number of points on the line.
        properties["images"] = sequence.images.size();
        properties["start"] = iso_time(sequence.start);
        properties["end"] = iso_time(sequence.end);
        properties["length_km"] = sequence.length_km;
        properties["bytes"] = sequence.bytes;
        properties["colour"] = sequence_colour(n);
        Json geometry = nullptr;
        // A sequence in which no image has a position keeps a null geometry; its feature is still
        // emitted, and the page script skips it.
        if (!coordinates.empty()) geometry = Json{{"type", "LineString"}, {"coordinates", std::move(coordinates)}};
        features.push_back(
            Json{{"type", "Feature"}, {"geometry", std::move(geometry)}, {"properties", properties}});
    }
    for (std::size_t i = 0; i < preview.images.size(); ++i) {
        const ImageState& image = preview.images[i];
        Json properties = Json::object();
        properties["kind"] = "image";
        properties["file"] = force_decode(relative_path(image.image, preview.import_path));
        properties["capture_time"] = iso_time(image.capture_time);
        properties["heading"] = image.heading ? Json(*image.heading) : Json(nullptr);
        properties["sequence"] = sequence_of[i] ? Json(*sequence_of[i] + 1) : Json(nullptr);
        properties["state"] = image.reason.empty() ? "to upload" : "left out";
        properties["reason"] = image.reason.empty() ? Json(nullptr) : Json(image.reason);
        // The colour follows membership in a sequence, whereas the state above follows the reason;
        // an image in a sequence takes the colour of its line.
        properties["colour"] = sequence_of[i] ? sequence_colour(*sequence_of[i]) : left_out_colour(image.reason);
        Json geometry = nullptr;
        if (image.latitude && image.longitude)
            geometry = Json{{"type", "Point"}, {"coordinates", position(image)}};
        features.push_back(
            Json{{"type", "Feature"}, {"geometry", std::move(geometry)}, {"properties", properties}});
    }
    return Json{{"type", "FeatureCollection"}, {"features", std::move(features)}};
}

std::string preview_geojson_text(const UploadPreview& preview) {
    return json_property_text(preview_geojson(preview)) + "\n";
}

}  // namespace vorlane
