#pragma once

#include <string>

#include "preview/upload_preview.hpp"

namespace vorlane {

// The map size in CSS pixels and the padding around the photos when the page first shows them.
inline constexpr int PREVIEW_MAP_HEIGHT = 480;
inline constexpr int PREVIEW_MAP_PADDING = 60;

// One self-contained HTML page: the sequences as coloured lines on a map (OpenStreetMap tiles when online,
// a plain background otherwise) with the photos as points (a click shows file, time and heading), a legend
// and the table of the console. Leaflet is inside the page; nothing else is fetched.
std::string preview_page(const UploadPreview& preview);

}  // namespace vorlane
