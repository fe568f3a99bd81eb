/*
 * Turns JSON records into property files and back. Reading tolerates bad input by yielding an
 * empty object, while writing throws when a record has no JSON text.
 */
#include "log_store/property_files.hpp"

#include <optional>
#include <stdexcept>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "log_store/log_folder_index.hpp"

namespace vorlane {

Json load_json(const std::string& file_path) {
    try {
        // Text held by the index wins; the disk is read only when the index has none.
        std::optional<std::string> text = indexed_text(file_path);
        if (!text) text = read_regular_file(file_path, MAX_JSON_TEXT_SIZE);
        if (!text) return Json::object();
        // Valid JSON that is not an object, such as [1], is returned as it is.
        Json value = parse_json_text(json_bytes_as_utf8(*text));
        return value.is_discarded() ? Json::object() : value;
    } catch (const std::runtime_error&) {  // unreadable, or not in a Unicode encoding
        return Json::object();
    }
}

std::string property_text(const Json& data) {
    try {
        return json_property_text(data);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("Error JSON serializing " +
                                 data.dump(-1, ' ', true, Json::error_handler_t::replace));
    }
}

void save_json(const Json& data, const std::string& file_path) {
    // The text is built before the write starts, so a serialization error leaves the old file
    // untouched.
    write_file_atomically(file_path, property_text(data));
}

}  // namespace vorlane
