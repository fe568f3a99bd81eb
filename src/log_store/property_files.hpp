#pragma once
// The JSON property files of the log store: read forgivingly, written whole.

#include <string>

#include "base/json_format.hpp"

namespace vorlane {

// The JSON value of a file, or an empty record when the file is missing, unreadable or not JSON.
Json load_json(const std::string& file_path);
// The record in the property file form (four-space indentation, ASCII). Throws std::runtime_error
// "Error JSON serializing <data>" when the record has no JSON text.
std::string property_text(const Json& data);
// Writes property_text(data) to the file, whole or not at all.
void save_json(const Json& data, const std::string& file_path);

}  // namespace vorlane
