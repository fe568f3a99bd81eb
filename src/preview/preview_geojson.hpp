#pragma once

#include <string>

#include "base/json_format.hpp"
#include "preview/upload_preview.hpp"

namespace vorlane {

// The colour of the n-th sequence (from 0) on the map, "#rrggbb"; grey and red are kept for the images
// left out.
std::string sequence_colour(std::size_t n);
// The colour of an image left out for the reason.
std::string left_out_colour(const std::string& reason);

// A FeatureCollection: one LineString per sequence (id, folder, images, start, end, length, bytes, colour) in
// capture time order, then one Point per image (file, capture time, heading, sequence, state, reason); an
// image without a position has a null geometry.
Json preview_geojson(const UploadPreview& preview);
std::string preview_geojson_text(const UploadPreview& preview);

}  // namespace vorlane
