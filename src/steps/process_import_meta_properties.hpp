#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_format.hpp"
#include "exif/exif_read.hpp"

namespace vorlane {

struct ProcessImportMetaPropertiesArgs {
    std::optional<std::string> import_path;
    std::optional<std::int64_t> orientation;  // degrees: 0, 90, 180 or 270
    std::optional<std::string> device_make;
    std::optional<std::string> device_model;
    std::optional<std::string> GPS_accuracy;
    bool add_file_name = false;
    bool add_import_date = false;
    bool verbose = false;
    bool rerun = false;
    bool skip_subfolders = false;
    std::optional<std::string> video_import_path;
    std::optional<std::string> custom_meta_data;
    std::optional<std::string> camera_uuid;
    bool windows_path = false;
    bool exclude_import_path = false;
    std::optional<std::string> exclude_path;
};

// Records camera make, model, orientation and the meta tags of every image that still needs it.
void process_import_meta_properties(const ProcessImportMetaPropertiesArgs& args);

// Orientation, make, model and the meta tags of ImageHistory, read from one image; absent when its
// EXIF data cannot be read.
std::optional<Json> get_import_meta_properties_exif(const std::string& image, bool verbose);
// The same from EXIF data already read; null stands for EXIF data that could not be read.
std::optional<Json> get_import_meta_properties_exif(const std::string& image, const ExifRead* exif, bool verbose);

// Degrees of rotation (0, 90, 180, 270) to the EXIF orientation code; std::invalid_argument otherwise.
int format_orientation(std::int64_t degrees);

// The type names of the meta tags record, in order.
inline constexpr std::array<std::string_view, 5> META_DATA_TYPES = {"strings", "doubles", "longs", "dates",
                                                                    "booleans"};

// The value converted to the kind of the type name, or absent after the conversion failure has been
// reported. Texts of booleans are true/false, yes/no or 1/0 in any case.
std::optional<Json> validate_type(std::string_view type_name, const Json& value);

// Appends {"key": key, "value": converted value} to record["VORMetaTags"][type_name], unless the value
// does not convert.
void add_meta_tag(Json& record, std::string_view type_name, const std::string& key, const Json& value);

// One entry of the custom meta data text "name,type,value;name,type,value".
struct MetaTag {
    std::string type_name;  // "strings", "doubles", ...
    std::string key;
    Json value;  // already of the type's kind
};

// The entries of a custom meta data text, values converted. Empty entries are skipped; values that do
// not convert are reported and left out. Throws std::invalid_argument, naming the entry, for an entry
// with fewer than three fields or a type other than string, double, long, date and boolean.
std::vector<MetaTag> parse_custom_meta_tags(std::string_view text);

// Adds the entries of a custom meta data text to the record, in order (see parse_custom_meta_tags).
void parse_and_add_custom_meta_tags(Json& record, std::string_view text);

}  // namespace vorlane
