#pragma once

#include <string>
#include <vector>

#include "base/json_format.hpp"

namespace vorlane::test {

// A file standing in for the parent's event channel: its descriptor is inherited by the programs a test
// runs (pass channel() as NODE_CHANNEL_FD), and events() reads back what they wrote, one event a line.
class EventFile {
public:
    explicit EventFile(const std::string& path);
    ~EventFile();
    EventFile(const EventFile&) = delete;
    EventFile& operator=(const EventFile&) = delete;

    std::string channel() const { return std::to_string(fd_); }
    std::vector<Json> events() const;

private:
    std::string path_;
    int fd_;
};

}  // namespace vorlane::test
