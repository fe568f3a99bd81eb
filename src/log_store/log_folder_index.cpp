#include "log_store/log_folder_index.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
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

// The memory the texts of the steps' property files kept for reading back may take, at most.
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

// The texts of a log root's step property files, one after the other in one block (a run of tens of
// thousands of images keeps one allocation per image, not one per file).
struct KeptTexts {
    std::string bytes;
    std::array<std::uint32_t, STEP_PROCESSES.size()> start{};
    std::array<std::uint32_t, STEP_PROCESSES.size()> size{};
    std::uint8_t present = 0;  // a bit per step

    std::size_t cost() const { return sizeof(KeptTexts) + bytes.capacity(); }
};

struct Root {
    Known known = Known::nothing;
    std::uint64_t files = 0;
    std::unique_ptr<KeptTexts> texts;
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
    std::size_t text_bytes = 0;  // the cost of the kept texts

    // The record of a log root, the log folder listed first when needed; null for a root that does not exist,
    // or for one the index knows nothing of (then `unknown` is set).
    Root* find(const std::string& log_root, bool& unknown);
    void list_log_folder(const std::string& log_folder);
    void list_root(const std::string& log_root, Root& root);
    // A followed file of a log root that the run wrote (`present`, with its text when known) or removed.
    void note_file(const std::string& path, bool present, const std::string_view* text = nullptr);
    // Keeps the text of a step's property file (null: keeps none), as far as the budget allows.
    void keep_text(Root& root, std::size_t step, const std::string_view* text);
    // The root starts over as `known`, holding nothing known.
    void reset(Root& root, Known known);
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
                          Root{entry->d_type == DT_DIR ? Known::folder : Known::nothing, 0, nullptr});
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

void Index::keep_text(Root& root, std::size_t step, const std::string_view* text) {
    const std::uint8_t bit = static_cast<std::uint8_t>(1U << step);
    if (text == nullptr && (root.texts == nullptr || (root.texts->present & bit) == 0)) return;
    auto kept = std::make_unique<KeptTexts>();
    std::size_t total = text == nullptr ? 0 : text->size();
    const KeptTexts* old = root.texts.get();
    for (std::size_t i = 0; old != nullptr && i < STEP_PROCESSES.size(); ++i) {
        if (i != step && (old->present >> i & 1) != 0) total += old->size[i];
    }
    const std::size_t old_cost = old == nullptr ? 0 : old->cost();
    if (text != nullptr && text_bytes - old_cost + sizeof(KeptTexts) + total > TEXT_BUDGET) {
        keep_text(root, step, nullptr);  // over the budget: read from the file
        return;
    }
    kept->bytes.reserve(total);
    const auto append = [&](std::size_t i, std::string_view part) {
        kept->start[i] = static_cast<std::uint32_t>(kept->bytes.size());
        kept->size[i] = static_cast<std::uint32_t>(part.size());
        kept->present |= static_cast<std::uint8_t>(1U << i);
        kept->bytes.append(part);
    };
    for (std::size_t i = 0; old != nullptr && i < STEP_PROCESSES.size(); ++i) {
        if (i != step && (old->present >> i & 1) != 0)
            append(i, std::string_view(old->bytes).substr(old->start[i], old->size[i]));
    }
    if (text != nullptr) append(step, *text);
    text_bytes -= old_cost;
    if (kept->present == 0) {
        root.texts.reset();
        return;
    }
    text_bytes += kept->cost();
    root.texts = std::move(kept);
}

void Index::reset(Root& root, Known known) {
    if (root.texts) text_bytes -= root.texts->cost();
    root = Root{known, 0, nullptr};
}

void Index::note_file(const std::string& path, bool present, const std::string_view* text) {
    const int bit = bit_of(name_of(path));
    if (bit < 0) return;
    const std::lock_guard lock(mutex);
    if (users == 0) return;
    const std::string log_root = folder_of(path);
    const auto found = roots.find(log_root);
    if (found == roots.end()) {
        // A log root made unseen: whatever else it holds is asked of the file system.
        if (log_folders.contains(folder_of(log_root))) roots[log_root] = Root{Known::nothing, 0, nullptr};
        return;
    }
    Root& root = found->second;
    const bool listed = root.known == Known::listed;
    if (is_step_record(bit))
        keep_text(root, static_cast<std::size_t>(bit / 3), present && listed ? text : nullptr);
    if (!listed) return;
    const std::uint64_t mask = std::uint64_t{1} << bit;
    root.files = present ? root.files | mask : root.files & ~mask;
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
    index.roots = decltype(index.roots)();
    index.missing_copy_folders = {};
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
    const int bit = bit_of(name_of(path));
    if (!is_step_record(bit)) return std::nullopt;
    const std::size_t step = static_cast<std::size_t>(bit / 3);
    Index& index = the_index();
    const std::lock_guard lock(index.mutex);
    const auto found = index.roots.find(folder_of(path));
    if (found == index.roots.end() || !found->second.texts) return std::nullopt;
    const KeptTexts& kept = *found->second.texts;
    if ((kept.present >> step & 1) == 0) return std::nullopt;
    return kept.bytes.substr(kept.start[step], kept.size[step]);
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
    index.reset(index.roots[log_root], Known::listed);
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
    index.reset(index.roots[log_root], Known::nothing);
}

}  // namespace vorlane
