/*
 * Adjusts the parsed options for BlackVue cameras in place, before the steps read them. The first
 * test may fill in the make that the second one reads, so their order matters.
 */
#include "commands/blackvue_adjustment.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace vorlane {
namespace {

bool equal_ignoring_case(const std::string& text, std::string_view lower) {
    return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               // The cast matters: std::tolower is undefined for negative char values, which
               // non-ASCII bytes can give.
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

}  // namespace

void apply_blackvue_adjustment(OptionRecord& args) {
    const std::string* source = text_option(args, "geotag_source");
    const std::string* make = text_option(args, "device_make");
    if (source != nullptr && *source == "blackvue_videos" && (make == nullptr || make->empty()))
        args["device_make"] = std::string("Blackvue");

    // Looked up again because the assignment above may have set it: a "blackvue_videos" source
    // without a make now yields "Blackvue", which matches and replaces even an angle the user
    // gave.
    make = text_option(args, "device_make");
    if (make != nullptr && equal_ignoring_case(*make, "blackvue")) args["duplicate_angle"] = std::int64_t{360};
}

}  // namespace vorlane
