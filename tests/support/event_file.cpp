#include "support/event_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "support/temp_dir.hpp"

namespace vorlane::test {

EventFile::EventFile(const std::string& path) : path_(path) {
    // Without O_CLOEXEC, so that the programs started by the test inherit it.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
}

EventFile::~EventFile() { ::close(fd_); }

std::vector<Json> EventFile::events() const {
    std::vector<Json> out;
    std::istringstream lines(read_text_file(path_));
    for (std::string line; std::getline(lines, line);) out.push_back(Json::parse(line));
    return out;
}

}  // namespace vorlane::test
