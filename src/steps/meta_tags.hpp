#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_format.hpp"

namespace vorlane {

// The type names of the meta tags record, in order.
inline constexpr std::array<std::string_view, 5> META_DATA_TYPES = {"strings", "doubles", "longs", "dates",
                                                                    "booleans"};

// The value converted to the kind of the type name, or absent after the conversion failure has been
// reported. Texts of booleans are true/false, yes/no or 1/0 in any case.
std::optional<Json> validate_type(std::string_view type_name, const Json& value);

// A finite decimal number ("12.34", "-1e3", "+.5"), white space around it ignored: how a text becomes a
// double meta value.
std::optional<double> parse_meta_double(std::string_view text);

// Appends {"key": key, "value": value} to record["VORMetaTags"][type_name]; the value is already of the
// type's kind. Something else a record holds under the type name is kept as the first entry.
void append_meta_tag(Json& record, std::string_view type_name, const std::string& key, Json value);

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
