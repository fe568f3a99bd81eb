/*
 * Checks meta values against a fixed set of type names and stores them in a record, grouped by
 * type name as lists of key and value entries. A value already of the right kind is kept, and
 * another is converted through its text. append_meta_tag stores without checking, so its callers
 * here validate first. Custom text names its types in the singular, and parsing adds the "s" that
 * leads to the group name.
 */
#include "steps/meta_tags.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "base/description_record.hpp"
#include "base/error.hpp"
#include "base/number.hpp"
#include "base/text.hpp"
#include "base/utils.hpp"

namespace vorlane {
namespace {

// Text outside the six accepted words, the empty text included, gives no value rather than false.
std::optional<bool> parse_boolean(std::string_view text) {
    std::string word(trim(text));
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "true" || word == "yes" || word == "1") return true;
    if (word == "false" || word == "no" || word == "0") return false;
    return std::nullopt;
}

// The match is strict: the integer 5 is not of the kind "doubles" and has to go through
// conversion. An unknown type name matches nothing.
bool has_kind(std::string_view type_name, const Json& value) {
    if (type_name == "strings") return value.is_string();
    if (type_name == "doubles") return value.is_number_float();
    if (type_name == "longs" || type_name == "dates") return value.is_number_integer();
    if (type_name == "booleans") return value.is_boolean();
    return false;
}

// Dates are whole numbers here, handled exactly like longs. An unknown type name or unsuitable
// text gives an empty result, which validate_type reports.
std::optional<Json> converted(std::string_view type_name, const std::string& text) {
    if (type_name == "strings") return Json(force_decode(text));
    if (type_name == "doubles") {
        if (const auto number = parse_finite_real(trim(text))) return Json(*number);
    } else if (type_name == "longs" || type_name == "dates") {
        if (const auto number = parse_integer(trim(text))) return Json(*number);
    } else if (type_name == "booleans") {
        if (const auto truth = parse_boolean(text)) return Json(*truth);
    }
    return std::nullopt;
}

}  // namespace

void append_meta_tag(Json& record, std::string_view type_name, const std::string& key, Json value) {
    // Indexing creates an absent member as null, and whatever is not an object is then replaced by
    // an empty one.
    Json& tags = record[VOR_META_TAGS];
    if (!tags.is_object()) tags = Json::object();
    // An absent group becomes an empty list, while a lone 7 found here becomes [7] before the new
    // entry follows it.
    Json& entries = tags[std::string(type_name)];
    // An ImageHistory written by another program may hold something else under a type name: keep it.
    if (!entries.is_array()) entries = entries.is_null() ? Json::array() : Json::array({entries});
    Json entry = Json::object();
    entry["key"] = force_decode(key);
    entry["value"] = std::move(value);
    entries.push_back(std::move(entry));
}

std::optional<Json> validate_type(std::string_view type_name, const Json& value) {
    if (has_kind(type_name, value))
        return value.is_string() ? Json(force_decode(value.get<std::string>())) : value;
    const std::string text = json_value_text(value);
    if (auto result = converted(type_name, text)) return result;
    print_error("Error, meta value " + force_decode(text) + " can not be casted to the specified type " +
                std::string(type_name) + " and will therefore not be added.");
    return std::nullopt;
}

void add_meta_tag(Json& record, std::string_view type_name, const std::string& key, const Json& value) {
    if (auto checked = validate_type(type_name, value))
        append_meta_tag(record, type_name, key, std::move(*checked));
}

std::vector<MetaTag> parse_custom_meta_tags(std::string_view text) {
    // Every entry is checked before any value is converted, so a bad entry reports nothing else.
    std::vector<std::vector<std::string>> entries;
    size_t start = 0;
    // The bound includes the size itself: for "a;" the second round sees an empty piece, which is
    // skipped, and end + 1 then passes the size and ends the loop.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(';', start), text.size());
        const std::string_view entry = text.substr(start, end - start);
        start = end + 1;
        if (trim(entry).empty()) continue;
        std::vector<std::string> fields;
        // The inclusive bound also keeps a trailing empty field, so "name,string," has three
        // fields and an empty value. Fields are not trimmed, so a space before the type makes it
        // unknown.
        for (size_t field_start = 0; field_start <= entry.size();) {
            const size_t field_end = std::min(entry.find(',', field_start), entry.size());
            fields.emplace_back(entry.substr(field_start, field_end - field_start));
            field_start = field_end + 1;
        }
        bool known_type = false;
        if (fields.size() >= 3) {
            for (std::string_view type_name : META_DATA_TYPES) known_type |= type_name == fields[1] + "s";
        }
        if (!known_type) {
            throw std::invalid_argument("Error, custom meta data entry \"" + force_decode(entry) +
                                        "\" is not of the form name,type,value with one of the types string, "
                                        "double, long, date, boolean");
        }
        entries.push_back(std::move(fields));
    }
    std::vector<MetaTag> tags;
    for (const auto& fields : entries) {
        const std::string type_name = fields[1] + "s";
        // The value arrives as a JSON string, so "n,long,12" is converted and ends as the integer
        // 12 under "longs".
        if (auto value = validate_type(type_name, fields[2]))
            tags.push_back({type_name, fields[0], std::move(*value)});
    }
    return tags;
}

void parse_and_add_custom_meta_tags(Json& record, std::string_view text) {
    // The whole text is parsed before the first append, so an entry that throws leaves the record
    // unchanged.
    for (MetaTag& tag : parse_custom_meta_tags(text))
        append_meta_tag(record, tag.type_name, tag.key, std::move(tag.value));
}

}  // namespace vorlane
