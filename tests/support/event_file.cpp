#include "support/event_file.hpp"

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace vorlane::test {

EventFile::EventFile() {
    std::FILE* file = std::tmpfile();  // already unlinked; its descriptor is not closed on exec
    if (file == nullptr) throw std::runtime_error("cannot create a temporary file");
    fd_ = ::dup(::fileno(file));
    std::fclose(file);
    if (fd_ < 0) throw std::runtime_error("cannot keep the temporary file open");
}

EventFile::~EventFile() { ::close(fd_); }

std::pair<std::string, std::optional<std::string>> EventFile::env() const {
    return {"NODE_CHANNEL_FD", std::to_string(fd_)};
}

std::vector<Json> EventFile::events() const {
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    for (ssize_t n; (n = ::pread(fd_, buffer, sizeof buffer, offset)) > 0; offset += n)
        text.append(buffer, n);
    std::vector<Json> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out.push_back(Json::parse(line));
    return out;
}

std::vector<Json> EventFile::payloads(const std::string& type) const {
    std::vector<Json> out;
    for (const Json& event : events())
        if (event.at("type") == type) out.push_back(event.at("payload"));
    return out;
}

}  // namespace vorlane::test
