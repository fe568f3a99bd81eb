#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "base/json_format.hpp"
#include "support/temp_dir.hpp"

namespace vorlane::test {

// The local stand-in service (build/vorlane_devserver) as a child process on a free loopback port, with
// its own data folder; stopped when this object goes.
class Devserver {
public:
    // `arguments` are added to its command line (--user, --organization, --token-length...).
    // `data_dir`, when given, is used instead of a fresh folder (to start a second server on the data
    // of a first).
    explicit Devserver(const std::vector<std::string>& arguments = {}, const std::string& data_dir = "");
    ~Devserver();
    Devserver(const Devserver&) = delete;
    Devserver& operator=(const Devserver&) = delete;

    const std::string& graph_endpoint() const { return base_url_; }
    std::string upload_endpoint() const { return base_url_ + "/vorlane_public_uploads"; }
    const std::string& data_dir() const { return data_dir_; }

    // The environment that points the program at this server (for run_tool).
    std::map<std::string, std::optional<std::string>> environment() const;

    // Adds a failure rule (see devserver/main.cpp), e.g. {"route": "chunk", "nth": 2, "status": 500}.
    void add_rule(const Json& rule) const;
    // Every request it received so far, oldest first.
    Json requests() const;
    // The requests of one route ("login", "offset", "chunk", "finish", "organization").
    Json requests(const std::string& route) const;
    Json finished() const;

private:
    void stop();

    TempDir own_data_;
    std::string data_dir_;
    std::string base_url_;
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
};

}  // namespace vorlane::test
