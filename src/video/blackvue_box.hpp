#pragma once

#include <optional>
#include <string>

#include "video/mp4_box.hpp"

namespace vorlane {

// BlackVue dash cameras keep their model name and GPS log in a top-level "free" box: the first one with a
// payload (muxers also write empty "free" boxes as padding). Boxes after it, the media data among them,
// are never read. Absent when the file has none; throws Mp4Error when a box before it cannot be read.
std::optional<Mp4Box> find_blackvue_box(const ByteSource& file);

// The camera model: payload bytes 29 to 38 of that box, as they are; absent when the payload is shorter.
std::optional<std::string> blackvue_model(const ByteSource& file, const Mp4Box& box);

// The inner box "gps" of that box, whose payload is the GPS log; absent when there is none. Throws Mp4Error
// when an inner box cannot be read.
std::optional<Mp4Box> blackvue_gps_box(const ByteSource& file, const Mp4Box& box);

}  // namespace vorlane
