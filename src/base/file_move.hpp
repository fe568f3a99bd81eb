#pragma once

#include <string>

namespace vorlane {

// Renames a file or folder. Where the two paths lie on different file systems a rename cannot work:
// the original is then copied (flushed to the disk, with its permissions and modification times), the
// copy checked byte for byte, and the original removed only after that. A copy that differs is removed
// and throws std::runtime_error; the original is kept. Other failures throw std::system_error or
// std::filesystem::filesystem_error.
void move_path(const std::string& source, const std::string& target);

}  // namespace vorlane
