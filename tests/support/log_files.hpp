#pragma once

#include <string>

#include "base/json_format.hpp"

namespace vorlane::test {

// A file in the log root of an image (`<dir>/.vorlane/logs/<stem>/<name>`).
std::string log_file(const std::string& image, const std::string& name);
// The JSON record of a log file; throws when it is missing or not JSON.
Json read_log_record(const std::string& image, const std::string& name);
bool has_log_file(const std::string& image, const std::string& name);
// Writes it, creating the log root when needed.
void write_log_file(const std::string& image, const std::string& name, const std::string& content);

}  // namespace vorlane::test
