// service/: the Vorlane service: accounts and their configuration, HTTP, sign-in, the upload protocol.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_format.hpp"

namespace vorlane {

// The credentials store in memory: INI sections in file order, each with its items in file order.
// Section names and keys are case-sensitive and keep their case.
class Config {
public:
    using Items = std::vector<std::pair<std::string, std::string>>;

    // Reads INI text: "[name]" opens a section, items are "key = value" or "key: value" with the blanks
    // around both dropped, lines starting with "#" or ";" are comments. A repeated section or a
    // repeated key in one section is an error; `source` names the file in error messages.
    static Config parse(std::string_view text, const std::string& source);
    // Each section as its "[name]" line, its "key = value" lines and one empty line.
    std::string text() const;

    bool has_section(std::string_view name) const;
    // Adds an empty section at the end; does nothing when it exists.
    void add_section(const std::string& name);
    // The items of a section; throws std::runtime_error when it is missing.
    const Items& items(std::string_view name) const;
    // Replaces the value of a key in place, or appends the key to the section.
    void set(std::string_view section, const std::string& key, const std::string& value);

private:
    const Items* find(std::string_view name) const;
    Items* find(std::string_view name);

    std::vector<std::pair<std::string, Items>> sections_;
};

// Refuses (std::runtime_error) a user name that the store could not hold: empty, or with a line break.
void check_user_name(std::string_view user_name);
// Refuses an item that would not read back as itself: an unusable key, or a value with a line break.
void check_item(std::string_view key, std::string_view value);

Config load_config(const std::string& path);
// Rewrites the whole store through a temporary file, readable and writable by its owner only.
void save_config(const Config& config, const std::string& path);
// The items of a user's section as a JSON object of texts, in file order.
Json load_user(const Config& config, const std::string& user_name);
void add_user(Config& config, const std::string& user_name, const std::string& path);
// Sets every member of `user_items`; text members are stored as they are, other values as their JSON
// text, null members are left out.
void set_user_items(Config& config, const std::string& user_name, const Json& user_items);
void update_config(const std::string& path, const std::string& user_name, const Json& user_items);
// Creates the missing folders and an empty store file readable by its owner only; an existing file
// is left as it is.
void create_config(const std::string& path);

}  // namespace vorlane
