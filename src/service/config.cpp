/*
 * Keeps the users' settings as INI text, parsed into ordered sections, one for each user, changed
 * in memory and written back whole. Loading and saving pass the path through store_file, which
 * resolves links and refuses what is not a regular file. Items are checked before they are set, so
 * that each stays on a line of its own. update_config runs the full cycle of check, load, change
 * and save. Comments are not held in memory, so a save drops them.
 */
#include "service/config.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "base/console.hpp"
#include "base/file_io.hpp"
#include "base/text.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

// Octal mode: the owner may read and write, and nobody else has access.
constexpr unsigned OWNER_ONLY = 0600;

// The blanks around keys and values of one line; a line break never belongs to a line.
constexpr std::string_view LINE_BLANKS = " \t\r\f\v";

std::string_view trim_line(std::string_view text) { return trim(text, LINE_BLANKS); }

// The file a store path names: the target of a symbolic link, so that the link stays and the real store
// is updated. Anything but a regular file (a device, a pipe, a folder) is refused: it would hang a read
// or be replaced by a plain file.
std::string store_file(const std::string& path) {
    std::error_code error;
    // symlink_status looks at the link itself and status at its target; both are needed to tell a
    // dangling link from a new store.
    const fs::file_status link = fs::symlink_status(path, error);
    // A failed query also returns the path as it is, which leaves the failure to the read or write
    // that follows.
    if (error || link.type() == fs::file_type::not_found) return path;  // a new store
    const fs::file_status target = fs::status(path, error);
    if (fs::is_symlink(link) && !fs::exists(target))
        throw std::runtime_error("config " + path + " is a symbolic link to a missing file");
    if (!fs::is_regular_file(target))
        throw std::runtime_error("config " + path + " is not a regular file, refusing to use it");
    if (!fs::is_symlink(link)) return path;
    // Follows a chain of links to its end, so a link to a link gives the real file.
    const fs::path real = fs::canonical(path, error);
    if (error) throw std::runtime_error("config " + path + " cannot be resolved: " + error.message());
    return real.string();
}

}  // namespace

// A key must read back as itself from a "key = value" line, and a value must stay on its line.
void check_item(std::string_view key, std::string_view value) {
    // Mirrors what parse does to a line: outer blanks are trimmed, the first "=" or ":" ends the
    // key, and the leading signs can make it a section or a comment. So "a:b" is refused, as it
    // would read back as the key "a".
    const bool readable = !key.empty() && trim_line(key) == key &&
                          key.find_first_of("=:\r\n") == std::string_view::npos && key.front() != '[' &&
                          key.front() != '#' && key.front() != ';';
    if (!readable)
        throw std::runtime_error("The key \"" + std::string(key) + "\" cannot be stored in a config file");
    // A value may hold "=" or ":", because parse splits at the first one, which follows the key.
    if (has_line_break(value))
        throw std::runtime_error("The value of " + std::string(key) +
                                 " contains a line break and cannot be stored");
}

void check_user_name(std::string_view user_name) {
    // An empty name would be written as "[]", which parse does not accept as a section.
    if (user_name.empty()) throw std::runtime_error("Error, must provide a valid user name, exiting...");
    if (has_line_break(user_name))
        throw std::runtime_error("Error, the user name must not contain a line break, exiting...");
}

Config Config::parse(std::string_view text, const std::string& source) {
    Config config;
    // Points at the items of the section opened last, and stays null until there is one.
    Items* section = nullptr;
    size_t line_number = 0;
    // Only builds the exception; the caller throws it. line_number is captured by reference, so
    // the message names the current line.
    const auto fail = [&](const std::string& reason) {
        return std::runtime_error("config " + source + " cannot be read: line " + std::to_string(line_number) +
                                  ": " + reason);
    };
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a line break; start then passes the end of the text and the loop
        // stops.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim_line(text.substr(start, end - start));
        start = end + 1;
        ++line_number;
        // The empty test comes first because front() needs at least one character.
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[' && line.size() > 2 && line.back() == ']') {
            const std::string name(line.substr(1, line.size() - 2));
            if (config.has_section(name)) throw fail("section [" + name + "] appears twice");
            config.sections_.emplace_back(name, Items{});
            // Set anew after each insertion, since growth of sections_ can move the earlier
            // sections.
            section = &config.sections_.back().second;
            continue;
        }
        // The first delimiter splits the line: "name: a=b" gives the key "name" and the value
        // "a=b".
        const size_t delimiter = line.find_first_of("=:");
        if (delimiter == std::string_view::npos) throw fail("a line that is neither a section nor an item");
        if (section == nullptr) throw fail("an item before the first section");
        const std::string key(trim_line(line.substr(0, delimiter)));
        if (key.empty()) throw fail("an item without a key");
        const bool repeated =
            std::any_of(section->begin(), section->end(), [&](const auto& item) { return item.first == key; });
        if (repeated) throw fail("the key " + key + " appears twice in its section");
        // An empty value is accepted: "key =" stores an empty text.
        section->emplace_back(key, std::string(trim_line(line.substr(delimiter + 1))));
    }
    return config;
}

std::string Config::text() const {
    std::string out;
    for (const auto& [name, items] : sections_) {
        out += "[" + name + "]\n";
        // Items are written with "=", so one that was read with ":" changes its form at the next
        // save.
        for (const auto& [key, value] : items) out += key + " = " + value + "\n";
        out += "\n";
    }
    return out;
}

bool Config::has_section(std::string_view name) const { return find(name) != nullptr; }

void Config::add_section(const std::string& name) {
    check_user_name(name);
    if (!has_section(name)) sections_.emplace_back(name, Items{});
}

const Config::Items& Config::items(std::string_view name) const {
    // The reference points into this config, and adding a section can make it invalid.
    if (const Items* found = find(name)) return *found;
    throw std::runtime_error("No user " + std::string(name) + " in the config");
}

void Config::set(std::string_view section, const std::string& key, const std::string& value) {
    check_item(key, value);
    Items* items = find(section);
    // A missing section is an error and is not created here, so add_section has to come first for
    // a new user.
    if (items == nullptr) throw std::runtime_error("No user " + std::string(section) + " in the config");
    // Replacing in place keeps the order of the file and keeps keys unique, which parse demands.
    for (auto& item : *items) {
        if (item.first == key) {
            item.second = value;
            return;
        }
    }
    items->emplace_back(key, value);
}

const Config::Items* Config::find(std::string_view name) const {
    for (const auto& section : sections_) {
        if (section.first == name) return &section.second;
    }
    return nullptr;
}

// Shares the const search; casting const away is valid because this overload runs on a config that
// is not const.
Config::Items* Config::find(std::string_view name) { return const_cast<Items*>(std::as_const(*this).find(name)); }

Config load_config(const std::string& path) {
    // Tested here because store_file returns a missing path unchanged.
    if (!exists_following_links(path)) throw std::runtime_error("config " + path + " does not exist");
    return Config::parse(read_file(store_file(path)), path);
}

void save_config(const Config& config, const std::string& path) {
    write_file_atomically(store_file(path), config.text(), true, OWNER_ONLY);
}

Json load_user(const Config& config, const std::string& user_name) {
    // Begun as an object so that a user without items gives an empty object and not null.
    Json user_items = Json::object();
    for (const auto& [key, value] : config.items(user_name)) user_items[key] = value;
    return user_items;
}

// An existing user is reported but does not stop the call: the config is saved either way, with
// that user's items untouched.
void add_user(Config& config, const std::string& user_name, const std::string& path) {
    if (config.has_section(user_name)) {
        Message() << "Error, user " << user_name << " already exists";
    } else {
        config.add_section(user_name);
    }
    save_config(config, path);
}

void set_user_items(Config& config, const std::string& user_name, const Json& user_items) {
    for (const auto& [key, value] : user_items.items()) {
        // A null member leaves a value already stored under that key as it was.
        if (!value.is_null()) config.set(user_name, key, json_value_text(value));
    }
}

void update_config(const std::string& path, const std::string& user_name, const Json& user_items) {
    // Everything is checked before the file changes, and the file is written once.
    check_user_name(user_name);
    for (const auto& [key, value] : user_items.items()) check_item(key, json_value_text(value));
    Config config = load_config(path);
    // Adds a new user's section or keeps the present one, whose items stay unless user_items names
    // them.
    config.add_section(user_name);
    set_user_items(config, user_name, user_items);
    save_config(config, path);
}

void create_config(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, and there is no folder to create.
    if (!folder.empty()) std::filesystem::create_directories(folder);
    // O_EXCL makes the test for an existing file and its creation one step, so a store made
    // meanwhile by another process is not touched. EEXIST then counts as success.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, OWNER_ONLY);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        throw std::runtime_error("cannot create config " + path + ": " + std::strerror(errno));
    }
}

}  // namespace vorlane
