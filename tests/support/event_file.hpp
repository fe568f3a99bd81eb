#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json_format.hpp"

namespace vorlane::test {

// A temporary file that runs of the program write their events into: pass env() to the run, and the
// child inherits the open descriptor that NODE_CHANNEL_FD names.
class EventFile {
  public:
    EventFile();
    ~EventFile();
    EventFile(const EventFile&) = delete;
    EventFile& operator=(const EventFile&) = delete;

    std::pair<std::string, std::optional<std::string>> env() const;
    // Every event written so far, one JSON object a line.
    std::vector<Json> events() const;
    // The payloads of the events of one type, in order.
    std::vector<Json> payloads(const std::string& type) const;

  private:
    int fd_ = -1;
};

}  // namespace vorlane::test
