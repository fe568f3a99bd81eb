/*
 * Builds an image's description by laying the records of earlier steps over one another in a fixed
 * order, later ones winning. One pass over the steps checks each for failure before its record is
 * read. The first required step that failed or left nothing usable ends the merge, and no partial
 * description is returned.
 */
#include "steps/image_description.hpp"

#include <sstream>
#include <string_view>

#include "base/console.hpp"
#include "base/description_record.hpp"
#include "base/utils.hpp"
#include "log_store/processing.hpp"

namespace vorlane {
namespace {

// The records merged into the description, in this order; the upload parameters are only required
// not to have failed.
constexpr std::string_view DESCRIPTION_SOURCES[] = {USER_PROCESS, GEOTAG_PROCESS, SEQUENCE_PROCESS,
                                                    UPLOAD_PARAMS_PROCESS, IMPORT_META_DATA_PROCESS};

}  // namespace

// Collects the warnings first and prints them as one text, also when no description results.
std::optional<Json> get_final_vorlane_image_description(const std::string& log_root, const std::string& image) {
    std::ostringstream warnings;
    std::optional<Json> description = get_final_vorlane_image_description(log_root, image, warnings);
    print_text(warnings.str(), Stream::err);
    return description;
}

std::optional<Json> get_final_vorlane_image_description(const std::string& log_root, const std::string& image,
                                                        std::ostream& warnings) {
    Json description = Json::object();
    for (const std::string_view name : DESCRIPTION_SOURCES) {
        const std::string process(name);
        const bool required = process != IMPORT_META_DATA_PROCESS;
        if (has_status(log_root, process, ProcessStatus::failed)) {
            if (!required) continue;
            warnings << "Warning, required " << process << " failed for image " << image << std::endl;
            return std::nullopt;
        }
        // Must stay after the failure check: failed upload parameters reject the image, but their
        // record is never merged.
        if (process == UPLOAD_PARAMS_PROCESS) continue;

        const Json record = load_json(property_file(log_root, process));
        if (!record.is_object() || record.empty()) {
            if (!required) continue;
            warnings << "required " << process << " did not result in a valid json file for image " << image
                     << std::endl;
            return std::nullopt;
        }
        // A member met again takes the later value and keeps its first position.
        for (const auto& [key, value] : record.items()) description[key] = value;
    }
    // Set after the merge, so it replaces any identifier a record brought along, and it is made
    // anew on each call.
    description[VOR_PHOTO_UUID] = new_uuid4();
    return description;
}

}  // namespace vorlane
