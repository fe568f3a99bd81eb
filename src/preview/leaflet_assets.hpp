#pragma once

#include <string_view>

namespace vorlane {

// Leaflet's script and style sheet, as Debian's libjs-leaflet installs them, built into the program
// (the definitions are generated from those files at build time).
std::string_view leaflet_js();
std::string_view leaflet_css();

}  // namespace vorlane
