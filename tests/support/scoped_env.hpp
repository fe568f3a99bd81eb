#pragma once

#include <map>
#include <optional>
#include <string>

namespace vorlane::test {

// Sets (or, with a null value, removes) environment variables for its lifetime and makes the program
// read its service settings again, both when it starts and when it ends.
class ScopedEnv {
public:
    explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& changes);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace vorlane::test
