/*
 * Pairs the images of an import folder with the photo identifiers recorded for them and writes the
 * pairs as a CSV file next to that folder. For one image the description log file is asked first,
 * and the EXIF description only when no such file exists. Nothing is kept between calls, so saving
 * the mapping reads the identifiers afresh.
 */
#include "steps/local_mapping.hpp"

#include "base/console.hpp"
#include "base/csv.hpp"
#include "base/description_record.hpp"
#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "base/path_parts.hpp"
#include "base/progress_bar.hpp"
#include "exif/exif_read.hpp"
#include "log_store/processing.hpp"

namespace vorlane {
namespace {

constexpr const char* LOCAL_MAPPING_SUFFIX = "_vorlane_image_uuid_to_local_path_mapping.csv";

// The photo identifier written into the image's EXIF description, or empty.
std::string identifier_from_exif(const std::string& image) {
    // Preset to an empty object so that an unreadable image still parses and ends at the warning
    // about the missing description, not at the JSON one.
    std::string description = "{}";
    try {
        description = ExifRead(image).extract_image_description();
    } catch (const ExifError&) {
        // An image whose EXIF data cannot be read has no description.
    }
    Json record = parse_json_text(description);
    if (record.is_discarded()) {
        Message() << "Warning, failed to JSON decoding image description " << description << " from " << image;
        record = Json::object();
    }
    if (record.is_object() && record.contains(VOR_PHOTO_UUID)) return json_value_text(record[VOR_PHOTO_UUID]);
    Message() << "Warning, image " << image
              << " EXIF does not contain vorlane image description and vorlane_image_description.json log file "
                 "does not exist. Try to process the image using vorlane_tools.";
    return "";
}

// A log file that exists decides the matter: if it lacks the identifier, the result is empty and
// EXIF is not consulted.
std::string photo_identifier(const std::string& image) {
    const std::string description_file = property_file(log_rootpath(image), IMAGE_DESCRIPTION_PROCESS);
    if (!exists_not_following_links(description_file)) return identifier_from_exif(image);
    const Json description = load_json(description_file);
    if (description.is_object() && description.contains(VOR_PHOTO_UUID))
        return json_value_text(description[VOR_PHOTO_UUID]);
    Message() << "Error, photo uuid not in vorlane_image_description.json log file.";
    return "";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> get_local_mapping(const std::string& import_path) {
    const std::string absolute_import = absolute_path(import_path);
    const std::vector<std::string> images = get_total_file_list(import_path, false);
    std::vector<std::pair<std::string, std::string>> pairs;
    ProgressBar bar("Reading image uuids", images.size());
    for (const auto& image : images) {
        std::string identifier = photo_identifier(image);
        // An image without an identifier adds no pair, so the result can be shorter than the image
        // list.
        if (!identifier.empty()) pairs.emplace_back(relative_to(image, absolute_import), std::move(identifier));
        bar.advance();
    }
    return pairs;
}

std::string local_mapping_path(const std::string& import_path) {
    // Made absolute first, so that a bare relative name such as trip also has a parent folder to
    // hold the file.
    const std::string absolute_import = absolute_path(import_path);
    return join_path(folder_of(absolute_import), name_of(absolute_import) + LOCAL_MAPPING_SUFFIX);
}

void save_local_mapping(const std::string& import_path) {
    CsvTable table;
    // The returned vector belongs to this loop alone, so its strings can be moved into the rows.
    for (auto& [relative, identifier] : get_local_mapping(import_path))
        table.rows.push_back(CsvRow{{std::move(relative), std::move(identifier)}});
    write_csv(local_mapping_path(import_path), table, ',');
}

}  // namespace vorlane
