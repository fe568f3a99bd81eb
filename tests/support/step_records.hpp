#pragma once
// The records the steps before the description leave in an image's log root, as a finished run writes them.

#include <string>

#include "base/json_format.hpp"

namespace vorlane::test {

extern const Json USER;
extern const Json GEOTAG;
extern const Json SEQUENCE;
extern const Json UPLOAD_PARAMS;
extern const Json IMPORT_META;

// Writes the five records with their success markers into the log root.
void write_records(const std::string& log_root);

}  // namespace vorlane::test
