#include "log_store/log_folder_index.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include <dirent.h>
#include <sys/stat.h>

#include "base/path_parts.hpp"
#include "log_store/paths.hpp"

namespace vorlane {
namespace {

constexpr std::string_view LOG_FOLDER_END = "/.vorlane/logs";

// The names the index follows, each a bit of a log root's record.
constexpr std::array<const char*, 6> STEP_PROCESSES = {USER_PROCESS,          IMPORT_META_DATA_PROCESS,
                                                       GEOTAG_PROCESS,        SEQUENCE_PROCESS,
                                                       UPLOAD_PARAMS_PROCESS, IMAGE_DESCRIPTION_PROCESS};
constexpr std::array<const char*, 7> OTHER_NAMES = {
    DUPLICATE_MARKER,        MANUAL_UPLOAD_MARKER, UPLOAD_SUCCESS_MARKER, UPLOAD_FAILED_MARKER,
    UPLOAD_FINALIZED_MARKER, UPLOAD_HANDLE_RECORD, UPLOAD_FINISHED_RECORD};

const std::unordered_map<std::string, int>& followed_names() {
    static const std::unordered_map<std::string, int> names = [] {
        std::unordered_map<std::string, int> out;
        // The status markers and the property file of each step, named as log_root names them.
        for (const char* process : STEP_PROCESSES) {
            for (const char* suffix : {"_success", "_failed", ".json"})
                out.emplace(std::string(process) + suffix, static_cast<int>(out.size()));
        }
        for (const char* name : OTHER_NAMES) out.emplace(name, static_cast<int>(out.size()));
        return out;
    }();
    return names;
}

// The texts of the steps' property files kept for reading back, with their paths: at most this many bytes.
constexpr std::size_t TEXT_BUDGET = std::size_t{16} << 20;

// Only absolute paths are indexed: one folder, one spelling.
bool is_absolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// The bit of a followed name, or -1.
int bit_of(std::string_view name) {
    const auto& names = followed_names();
    const auto found = names.find(std::string(name));
    return found == names.end() ? -1 : found->second;
}

// Whether the bit is that of a step's property file (the third name of each step).
bool is_step_record(int bit) {
    return bit >= 0 && bit < static_cast<int>(3 * STEP_PROCESSES.size()) && bit % 3 == 2;
}

enum class Known : std::uint8_t {
    folder,   // exists as a folder, its files not listed yet
    listed,   // exists, and `files` holds its followed files
    nothing,  // asked of the file system
};

struct Root {
    Known known = Known::nothing;
    std::uint64_t files = 0;
};

struct Index {
    std::mutex mutex;
    int users = 0;
    // Log folders ("<folder>/.vorlane/logs") listed: true, or that could not be listed: false. A log root
    // of a listed log folder that has no record here does not exist.
    std::unordered_map<std::string, bool> log_folders;
    std::unordered_map<std::string, Root> roots;
    // Folders of processed copies ("<folder>/.vorlane/processed_images"): true for one that does not exist.
    std::unordered_map<std::string, bool> missing_copy_folders;
    // Texts of step property files the run wrote, by path, and their size with the paths.
    std::unordered_map<std::string, std::string> texts;
    std::size_t text_bytes = 0;

    // The record of a log root, the log folder listed first when needed; null for a root that does not exist,
    // or for one the index knows nothing of (then `unknown` is set).
    Root* find(const std::string& log_root, bool& unknown);
    void list_log_folder(const std::string& log_folder);
    void list_root(const std::string& log_root, Root& root);
    // A followed file of a log root that the run wrote (`present`, with its text when known) or removed.
    void note_file(const std::string& path, bool present, const std::string_view* text = nullptr);
    void drop_text(const std::string& path);
    void drop_texts_of(const std::string& log_root);
};

Index& the_index() {
    static Index index;
    return index;
}

void Index::list_log_folder(const std::string& log_folder) {
    DIR* dir = ::opendir(log_folder.c_str());
    if (dir == nullptr) {
        log_folders[log_folder] = errno == ENOENT;  // no log folder: no log root in it
        return;
    }
    log_folders[log_folder] = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Anything but a plain folder (a link above all) is left to the file system to tell.
        roots.try_emplace(join_path(log_folder, name),
                          Root{entry->d_type == DT_DIR ? Known::folder : Known::nothing, 0});
    }
    ::closedir(dir);
}

void Index::list_root(const std::string& log_root, Root& root) {
    DIR* dir = ::opendir(log_root.c_str());
    if (dir == nullptr) {
        root.known = Known::nothing;
        return;
    }
    root.known = Known::listed;
    root.files = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const int bit = bit_of(entry->d_name);
        if (bit < 0) continue;
        if (entry->d_type != DT_REG) {
            root.known = Known::nothing;
            break;
        }
        root.files |= std::uint64_t{1} << bit;
    }
    ::closedir(dir);
}

void Index::drop_text(const std::string& path) {
    const auto found = texts.find(path);
    if (found == texts.end()) return;
    text_bytes -= found->first.size() + found->second.size();
    texts.erase(found);
}

void Index::drop_texts_of(const std::string& log_root) {
    if (texts.empty()) return;
    for (const char* process : STEP_PROCESSES) drop_text(join_path(log_root, std::string(process) + ".json"));
}

void Index::note_file(const std::string& path, bool present, const std::string_view* text) {
    const int bit = bit_of(name_of(path));
    if (bit < 0) return;
    const std::lock_guard lock(mutex);
    if (users == 0) return;
    drop_text(path);
    const std::string log_root = folder_of(path);
    const auto found = roots.find(log_root);
    if (found == roots.end()) {
        // A log root made unseen: whatever else it holds is asked of the file system.
        if (log_folders.contains(folder_of(log_root))) roots[log_root] = Root{Known::nothing, 0};
        return;
    }
    if (found->second.known != Known::listed) return;
    const std::uint64_t mask = std::uint64_t{1} << bit;
    found->second.files = present ? found->second.files | mask : found->second.files & ~mask;
    if (!present || text == nullptr || !is_step_record(bit)) return;
    const std::size_t size = path.size() + text->size();
    if (text_bytes + size > TEXT_BUDGET) return;
    texts.emplace(path, *text);
    text_bytes += size;
}

Root* Index::find(const std::string& log_root, bool& unknown) {
    unknown = true;
    if (users == 0 || !is_absolute(log_root)) return nullptr;
    auto found = roots.find(log_root);
    if (found == roots.end()) {
        const std::string log_folder = folder_of(log_root);
        if (!log_folder.ends_with(LOG_FOLDER_END)) return nullptr;  // not a log root
        auto listed = log_folders.find(log_folder);
        if (listed == log_folders.end()) {
            list_log_folder(log_folder);
            listed = log_folders.find(log_folder);
            found = roots.find(log_root);
        }
        if (found == roots.end()) {
            unknown = !listed->second;
            return nullptr;
        }
    }
    if (found->second.known == Known::nothing) return nullptr;
    unknown = false;
    return &found->second;
}

}  // namespace

void start_log_folder_index() {
    Index& index = the_index();
    const std::lock_guard lock(index.mutex);
    ++index.users;
}

void stop_log_folder_index() {
    Index& index = the_index();
    const std::lock_guard lock(index.mutex);
    if (index.users > 0 && --index.users > 0) return;
    index.log_folders = {};
    index.roots = {};
    index.missing_copy_folders = {};
    index.texts = {};
    index.text_bytes = 0;
}

std::optional<bool> indexed_log_root(const std::string& log_root) {
    Index& index = the_index();
    const std::lock_guard lock(index.mutex);
    bool unknown = true;
    const Root* root = index.find(log_root, unknown);
    if (unknown) return std::nullopt;
    return root != nullptr;
}

std::optional<bool> indexed_file(const std::string& log_root, std::string_view name) {
    const int bit = bit_of(name);
    if (bit < 0) return std::nullopt;
    Index& index = the_index();
    const std::lock_guard lock(index.mutex);
    bool unknown = true;
    Root* root = index.find(log_root, unknown);
    if (unknown) return std::nullopt;
    if (root == nullptr) return false;
    if (root->known == Known::folder) {
        index.list_root(log_root, *root);
        if (root->known == Known::nothing) return std::nullopt;
    }
    return (root->files >> bit & 1) != 0;
}

std::optional<std::string> indexed_text(const std::string& path) {
    Index& index = the_index();
    const std::lock_guard lock(index.mutex);
    const auto found = index.texts.find(path);
    if (found == index.texts.end()) return std::nullopt;
    return found->second;
}

std::optional<bool> indexed_processed_copy(const std::string& copy) {
    Index& index = the_index();
    const std::lock_guard lock(index.mutex);
    if (index.users == 0 || !is_absolute(copy)) return std::nullopt;
    const std::string folder = folder_of(copy);
    auto found = index.missing_copy_folders.find(folder);
    if (found == index.missing_copy_folders.end()) {
        struct stat info {};
        const bool missing = ::stat(folder.c_str(), &info) != 0 && errno == ENOENT;
        found = index.missing_copy_folders.emplace(folder, missing).first;
    }
    if (found->second) return false;
    return std::nullopt;
}

void note_processed_images_folder_made(const std::string& folder) {
    Index& index = the_index();
    const std::lock_guard lock(index.mutex);
    if (index.users == 0) return;
    index.missing_copy_folders[folder] = false;
}

void note_log_root_made(const std::string& log_root) {
    Index& index = the_index();
    const std::lock_guard lock(index.mutex);
    if (index.users == 0 || !is_absolute(log_root)) return;
    // A folder just made holds nothing.
    index.roots[log_root] = Root{Known::listed, 0};
    index.drop_texts_of(log_root);
}

void note_file_written(const std::string& path) { the_index().note_file(path, true); }

void note_file_written(const std::string& path, std::string_view text) {
    the_index().note_file(path, true, &text);
}

void note_file_removed(const std::string& path) { the_index().note_file(path, false); }

void forget_log_root(const std::string& log_root) {
    Index& index = the_index();
    const std::lock_guard lock(index.mutex);
    if (index.users == 0) return;
    index.roots[log_root] = Root{Known::nothing, 0};
    index.drop_texts_of(log_root);
}

}  // namespace vorlane
