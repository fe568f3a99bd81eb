/*
 * Reads and writes single files in an image's log folder. Every access builds its path through
 * log_file(), which takes the folder from log_rootpath(), so the tests hold no second copy of that
 * layout.
 */
#include "support/log_files.hpp"

#include "log_store/processing.hpp"
#include "support/temp_dir.hpp"

namespace vorlane::test {

std::string log_file(const std::string& image, const std::string& name) {
    return log_rootpath(image) + "/" + name;
}

Json read_log_record(const std::string& image, const std::string& name) {
    return Json::parse(read_text_file(log_file(image, name)));
}

bool has_log_file(const std::string& image, const std::string& name) { return file_exists(log_file(image, name)); }

void write_log_file(const std::string& image, const std::string& name, const std::string& content) {
    write_text_file(log_file(image, name), content);
}

}  // namespace vorlane::test
