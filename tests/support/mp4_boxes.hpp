#pragma once

#include <string>
#include <string_view>

namespace vorlane::test {

// One MP4 box: 32-bit size, type, payload.
std::string mp4_box(std::string_view type, std::string_view payload);
// The same with a 64-bit size (the 32-bit size field holds 1).
std::string mp4_box64(std::string_view type, std::string_view payload);

// The bytes of a small BlackVue-style MP4 file: "ftyp", an empty "free" box as muxers write, the camera's
// "free" box (an inner "cprt" box holding the 10-character model at payload bytes 29 to 38, and a "gps "
// box holding the log) and an "mdat" box.
std::string blackvue_file(std::string_view model, std::string_view gps_log);

}  // namespace vorlane::test
