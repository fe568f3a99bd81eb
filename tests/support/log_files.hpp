#pragma once

#include <string>

namespace vorlane::test {

// A file in the log root of an image (`<dir>/.vorlane/logs/<stem>/<name>`).
std::string log_file(const std::string& image, const std::string& name);
bool has_log_file(const std::string& image, const std::string& name);
// Writes it, creating the log root when needed.
void write_log_file(const std::string& image, const std::string& name, const std::string& content);

}  // namespace vorlane::test
