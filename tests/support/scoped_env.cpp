/*
 * Changes environment variables for a scope and puts the earlier values back at its end.
 */
#include "support/scoped_env.hpp"

#include <cstdlib>

#include "service/api_v4.hpp"

namespace vorlane::test {
namespace {

void apply(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

}  // namespace

ScopedEnv::ScopedEnv(const std::map<std::string, std::optional<std::string>>& changes) {
    // Old values are copied before anything changes; a variable that was unset is saved as null,
    // so the destructor removes it again. Overlapping scopes must end in reverse order.
    for (const auto& [name, value] : changes) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    apply(changes);
    reload_api_settings();
}

ScopedEnv::~ScopedEnv() {
    apply(saved_);
    reload_api_settings();
}

}  // namespace vorlane::test
