#include "support/mp4_boxes.hpp"

#include <cstdint>

#include "support/byte_order.hpp"

namespace vorlane::test {

std::string mp4_box(std::string_view type, std::string_view payload) {
    return big_endian_bytes(8 + payload.size(), 4) + std::string(type) + std::string(payload);
}

std::string mp4_box64(std::string_view type, std::string_view payload) {
    return big_endian_bytes(1, 4) + std::string(type) + big_endian_bytes(16 + payload.size(), 8) +
           std::string(payload);
}

std::string blackvue_file(std::string_view model, std::string_view gps_log) {
    // cprt payload: version and flags, language, then the notice; the model starts 21 bytes into the
    // notice, so at byte 29 of the enclosing "free" payload (8 bytes of the cprt header before it).
    const std::string notice =
        std::string(4, '\0') + "\x55\xc4" + "Synthetic clip;" + std::string(model) + ";FW 1.0";
    const std::string camera =
        mp4_box("cprt", notice) + mp4_box("gps ", gps_log) + mp4_box("3gf ", std::string(20, '\x01'));
    return mp4_box("ftyp", std::string("isom\0\0\2\0isomiso2mp41", 20)) + mp4_box("free", "") +
           mp4_box("free", camera) + mp4_box("mdat", std::string(64, '\0'));
}

}  // namespace vorlane::test
