/*
 * Chooses the images a step has to work on and records how the step went for each. A scan lists
 * folders, drops copies beside their originals, puts every remaining photo to a test on its log
 * root and returns a sorted list; the recording functions then write the markers and property
 * files that the tests of later scans read. All state between steps lies in these files, so the
 * order in which they are written and removed decides what a later run sees after an interrupted
 * one.
 */
#include "log_store/processing.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/console.hpp"
#include "base/datetime.hpp"
#include "base/description_record.hpp"
#include "base/file_io.hpp"
#include "base/ipc.hpp"
#include "base/path_parts.hpp"
#include "base/progress_bar.hpp"
#include "base/staged_files.hpp"
#include "base/utf8.hpp"
#include "base/utils.hpp"

namespace vorlane {
namespace fs = std::filesystem;

namespace {

// Searched for anywhere in a path, so the log folder and everything below it match.
constexpr std::string_view LOGS_FOLDER_MARK = ".vorlane/logs";

bool ends_with_any(std::string_view name, std::initializer_list<std::string_view> endings) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (std::string_view ending : endings) {
        if (lower.size() >= ending.size() &&
            lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    }
    return false;
}

// `interpolate --keep_original` writes "<name>_processed.<ext>" beside each photo: a copy, not a new photo.
bool is_copy_beside_original(const std::string& folder, std::string_view name) {
    constexpr std::string_view SUFFIX = "_processed";
    const size_t dot = name.rfind('.');
    // A name without a dot, or with only a leading one, is all stem. In "a_processed.jpg" the dot
    // is at 11, the ten characters before it are the suffix, and the original looked for is
    // "a.jpg". A stem that is nothing but the suffix is refused below, as no original name would
    // be left.
    const size_t stem_end = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
    if (stem_end <= SUFFIX.size() || name.substr(stem_end - SUFFIX.size(), SUFFIX.size()) != SUFFIX) return false;
    const std::string original =
        std::string(name.substr(0, stem_end - SUFFIX.size())) + std::string(name.substr(stem_end));
    // Without an original beside it, a photo that merely ends in "_processed" counts as a photo of
    // its own.
    return is_regular_file_following_links(join_path(folder, original));
}

// An image file of the folder that is a photo of its own.
bool is_photo(const std::string& folder, std::string_view name) {
    return is_image_name(name) && !is_copy_beside_original(folder, name);
}

// Removes a file if present; true when there was one.
bool remove_if_present(const std::string& path) {
    // Unlinking at once and reading errno leaves no gap between a test and the removal, so a file
    // that vanishes meanwhile is simply reported as not there.
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    throw std::system_error(errno, std::generic_category(), "cannot remove " + path);
}

std::string utc_stamp() { return DateTime::utc_now().strftime("%Y_%m_%d_%H_%M_%S"); }

// The names in one folder (files and subfolders), as a plain listing gives them.
struct Listing {
    std::vector<std::string> files;    // regular files and anything that is not a folder
    std::vector<std::string> folders;  // folders, links to folders included
};

// Throws when the folder cannot be opened. The tree walks catch this and pass over the folder; the
// listings made for `skip_subfolders` let it reach the caller.
Listing list_folder(const std::string& folder) {
    Listing out;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) throw std::system_error(errno, std::generic_category(), folder);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool folder_entry = entry->d_type == DT_DIR;
        // The entry type spares a stat call for most names, but a link does not tell its target
        // and some file systems report no type, so these two are looked up. A link to a folder
        // therefore lands in `folders`, and whoever descends has to test for links again.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            folder_entry = is_folder_following_links(join_path(folder, name));
        (folder_entry ? out.folders : out.files).push_back(name);
    }
    ::closedir(dir);
    // readdir gives names in no fixed order; sorting makes the visits, and the messages they
    // cause, come in the same order each run.
    std::sort(out.files.begin(), out.files.end());
    std::sort(out.folders.begin(), out.folders.end());
    return out;
}

using Visit = std::function<void(const std::string& folder, const std::string& name)>;

// Walks the tree below `top` (included), top down, without following links to folders; with
// `skip_program_folders` it enters no `.vorlane` folder below `top`, and nothing when `top` lies in a log
// folder. Calls `visit` for every file whose name passes the test, and `others`, when given, for the rest.
void walk(const std::string& top, bool skip_program_folders,
          const std::function<bool(std::string_view)>& name_test, const Visit& visit,
          const Visit* others = nullptr) {
    // The name test further down guards only the children, so a walk that starts inside a log
    // folder has to be stopped here. A walk started at a `.vorlane` folder itself does run, and
    // stops when it reaches `logs`.
    if (skip_program_folders && top.find(LOGS_FOLDER_MARK) != std::string::npos) return;
    Listing listing;
    try {
        listing = list_folder(top);
    } catch (const std::system_error&) {
        return;  // unreadable folders are passed over
    }
    for (const auto& name : listing.files) {
        if (name_test(name))
            visit(top, name);
        else if (others != nullptr)
            (*others)(top, name);
    }
    for (const auto& name : listing.folders) {
        if (skip_program_folders && name == PROGRAM_FOLDER) continue;
        const std::string child = join_path(top, name);
        struct stat info {};
        // Following links could lead round in a circle or meet the same image twice. If lstat
        // itself fails, the child is tried all the same, and its listing decides.
        if (::lstat(child.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) continue;
        walk(child, skip_program_folders, name_test, visit, others);
    }
}

using ImageTest = std::function<bool(const std::string& image)>;

// The image scan: a listing of one folder with `skip_subfolders`, else the tree walk from `import_path`.
// Only files count: a folder named like an image is none. `count_all`, when given, receives the number
// of image files met by the walk whatever the test says; `others`, when given, sees every other file.
std::vector<std::string> scan(const std::string& import_path, bool skip_subfolders,
                              const std::optional<std::string>& root_dir, const ImageTest& test,
                              std::size_t* count_all = nullptr, const Visit* others = nullptr) {
    std::vector<std::string> out;
    if (skip_subfolders) {
        // `root_dir` matters only in this branch; the tree walk starts from `import_path` whatever
        // it says.
        const std::string folder = absolute_path(root_dir.value_or(import_path));
        // Log folders hold no photos, as the tree walk and the count of images below know.
        if (folder.find(LOGS_FOLDER_MARK) != std::string::npos) return out;
        // A folder that cannot be listed throws here, while the walk would pass over it. This
        // branch also leaves `count_all` untouched, so a caller that wants a total must count for
        // itself.
        const Listing listing = list_folder(folder);
        for (const auto& name : listing.files) {
            if (!is_image_name(name)) {
                if (others != nullptr) (*others)(folder, name);
                continue;
            }
            if (is_copy_beside_original(folder, name)) continue;
            std::string image = join_path(folder, name);
            if (test(image)) out.push_back(std::move(image));
        }
    } else {
        std::size_t all = 0;
        walk(
            absolute_path(import_path), true, is_image_name,
            [&](const std::string& folder, const std::string& name) {
                if (is_copy_beside_original(folder, name)) return;
                // Counted before the test, so that the total less the chosen images gives the
                // number skipped.
                ++all;
                std::string image = join_path(folder, name);
                if (test(image)) out.push_back(std::move(image));
            },
            others);
        if (count_all != nullptr) *count_all = all;
    }
    // The walk visits the files of a folder before its subfolders, so "/p/z.jpg" arrives before
    // "/p/b/a.jpg"; sorting whole paths puts them the other way round.
    std::sort(out.begin(), out.end());
    return out;
}

std::size_t count_images_below(const std::string& folder) {
    std::size_t count = 0;
    // The lambda adds 1 for each image that is no copy, the same rule scan uses for its own count,
    // so the two totals can stand in for each other.
    walk(absolute_path(folder), true, is_image_name,
         [&](const std::string& top, const std::string& name) { count += !is_copy_beside_original(top, name); });
    return count;
}

void print_processing_start(std::size_t total, std::size_t count, const std::string& process) {
    // Both numbers are made signed before subtracting, since an unsigned difference would wrap to
    // a huge number if more images were chosen than counted.
    Message() << "Running " << process << " for " << count << " images, skipping "
              << static_cast<long long>(total) - static_cast<long long>(count) << " images.";
}

// "<process>_<status>", the name of a status marker.
std::string status_marker(std::string_view process, std::string_view status) {
    return std::string(process) + "_" + std::string(status);
}

bool marker(const std::string& file_path, std::string_view name) {
    return has_marker(log_rootpath(file_path), name);
}

// Creates a marker file, empty or holding `text`, with its time-stamped history copy.
void create_marker_with_history(const std::string& marker_path, const std::string& stamp,
                                std::string_view text = {}) {
    // The reason goes into the marker alone; the history copy stays empty and tells only the time
    // in its name.
    if (text.empty())
        create_empty_file(marker_path);
    else
        write_file_atomically(marker_path, text);
    create_empty_file(marker_path + "_" + stamp);
}

// Converts a JSON text in UTF-16 or UTF-32 to UTF-8; UTF-8 (with or without its mark) passes unchanged.
std::string json_bytes_as_utf8(const std::string& bytes) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    int unit = 1;
    bool big_endian = false;
    size_t skip = 0;
    // The four-byte marks are tested before the two-byte ones, because the UTF-32 mark FF FE 00 00
    // begins with the UTF-16 mark FF FE.
    if (bytes.size() >= 4 && b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) {
        unit = 4, big_endian = true, skip = 4;
    } else if (bytes.size() >= 4 && b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) {
        unit = 4, skip = 4;
    } else if (bytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
        unit = 2, big_endian = true, skip = 2;
    } else if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
        unit = 2, skip = 2;
    } else if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
        return bytes.substr(3);
    } else if (bytes.size() >= 4) {
        // Without a mark, the zero bytes around the first character tell the encoding, as JSON
        // starts with an ASCII character. For "{" followed by another ASCII character, 00 7B is
        // big-endian UTF-16 and 7B 00 22 00 little-endian UTF-16, while 00 00 00 7B and 7B 00 00
        // 00 are UTF-32.
        if (b(0) == 0) {
            unit = b(1) != 0 ? 2 : 4, big_endian = true;
        } else if (b(1) == 0) {
            unit = b(2) != 0 || b(3) != 0 ? 2 : 4;
        }
    } else if (bytes.size() == 2) {
        // Two bytes can hold a whole text of one character: "7" is 00 37 in big-endian and 37 00
        // in little-endian UTF-16.
        if (b(0) == 0)
            unit = 2, big_endian = true;
        else if (b(1) == 0)
            unit = 2;
    }
    if (unit == 1) return bytes;

    std::u32string code_points;
    // Starts behind the mark, if there was one, and takes whole units only; a tail shorter than a
    // unit is not read.
    for (size_t i = skip; i + unit <= bytes.size(); i += unit) {
        char32_t v = 0;
        for (int k = 0; k < unit; ++k) {
            // Bytes are shifted in with the most significant first, so little-endian units are
            // read from their last byte back. For 7B 00 this reads 00, then 7B, and gives 0x7B.
            const char32_t byte = b(i + (big_endian ? k : unit - 1 - k));
            v = (v << 8) | byte;
        }
        code_points.push_back(v);
    }
    std::string out;
    for (size_t i = 0; i < code_points.size(); ++i) {
        char32_t cp = code_points[i];
        if (unit == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < code_points.size() &&
            code_points[i + 1] >= 0xDC00 && code_points[i + 1] <= 0xDFFF) {
            // Joins the two halves of a surrogate pair and steps over the second. D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (code_points[++i] - 0xDC00);
        }
        // A surrogate still here had no partner, or stood in UTF-32, where none is allowed. The
        // exception makes load_json answer with an empty object.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throw std::runtime_error("invalid JSON encoding");
        append_utf8(out, cp);
    }
    return out;
}

}  // namespace

// --- paths ---

std::string log_rootpath(const std::string& filepath) {
    // The log root goes by the stem and the processed copy by the full name: "/p/a.jpg" has
    // "/p/.vorlane/logs/a" and "/p/.vorlane/processed_images/a.jpg". Files of one folder that
    // differ only in extension thus share a log root.
    return join_path(join_path(join_path(folder_of(filepath), ".vorlane"), "logs"), stem_of(name_of(filepath)));
}

std::string processed_images_rootpath(const std::string& filepath) {
    return join_path(join_path(join_path(folder_of(filepath), ".vorlane"), "processed_images"), name_of(filepath));
}

bool is_processed_copy(const std::string& filepath) {
    // Only files directly in the folder match, and the path must have a slash before `.vorlane`,
    // so a relative path that starts with it does not.
    return folder_of(filepath).ends_with("/.vorlane/processed_images");
}

std::string sampling_root(const std::optional<std::string>& import_path, const std::string& video_import_path) {
    std::string base;
    if (import_path && !import_path->empty()) {
        base = absolute_path(*import_path);
    } else {
        base = absolute_path(video_import_path);
        // Whatever is not a folder is taken for a video file, a path that does not exist included,
        // and its parent becomes the base.
        if (!is_folder_following_links(base)) base = folder_of(base);
    }
    return join_path(base, SAMPLED_FRAMES_FOLDER);
}

std::string absolute_path(const std::string& path) {
    // Works on the text of the path and resolves no links, so two paths to one folder through
    // different links stay different.
    std::string out = fs::absolute(path.empty() ? "." : path).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

bool is_image_name(std::string_view name) {
    return ends_with_any(name, {"jpg", "jpeg", "tif", "tiff", "pgm", "pnm", "gif"});
}

bool is_video_name(std::string_view name) { return ends_with_any(name, {"mp4", "avi", "tavi", "mov", "mkv"}); }

// --- JSON property files ---

Json load_json(const std::string& file_path) {
    // A file without text, a text that does not parse and a runtime_error all end as an empty
    // object, so callers cannot tell a missing file from a broken one. Valid JSON of another type,
    // such as [1], is returned as it is; callers that look up members test is_object first.
    try {
        const std::optional<std::string> text = read_regular_file(file_path, MAX_JSON_TEXT_SIZE);
        if (!text) return Json::object();
        Json value = parse_json_text(json_bytes_as_utf8(*text));
        return value.is_discarded() ? Json::object() : value;
    } catch (const std::runtime_error&) {  // unreadable, or not in a Unicode encoding
        return Json::object();
    }
}

std::string property_text(const Json& data) {
    try {
        return json_property_text(data);
    } catch (const std::runtime_error&) {
        // The message shows the data with bad bytes replaced, because a strict dump would throw
        // again on the invalid UTF-8 that may have caused the failure.
        throw std::runtime_error("Error JSON serializing " +
                                 data.dump(-1, ' ', true, Json::error_handler_t::replace));
    }
}

void save_json(const Json& data, const std::string& file_path) {
    // The text is complete before the write begins, so data that cannot be serialised leaves the
    // old file as it was.
    write_file_atomically(file_path, property_text(data));
}

// --- the files of one log root ---

bool make_folders(const std::string& path) {
    // A failed mkdir is an answer in itself: EEXIST means nothing had to be made, and other
    // errors, such as a missing parent, are left to create_directories, which throws if it cannot
    // help.
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errno == EEXIST) return false;
    return fs::create_directories(path);
}

std::string property_file(const std::string& log_root, std::string_view process) {
    return join_path(log_root, std::string(process) + ".json");
}

bool has_status(const std::string& log_root, std::string_view process, std::string_view status) {
    return has_marker(log_root, status_marker(process, status));
}

bool has_marker(const std::string& log_root, std::string_view marker) {
    return exists_following_links(join_path(log_root, marker));
}

// --- recording results ---

bool records_success(std::string_view status, const Json& vorlane_description) {
    // A step that reports success without a description is recorded as failed. empty() holds for
    // null as well as for an empty object.
    return status == "success" && !vorlane_description.empty();
}

// Only writes and removes files; messages and the event are left to report_process_result, which
// takes the result returned here.
RecordedResult record_process_files(const std::string& image, const std::string& process,
                                    const std::string& status, const Json& vorlane_description,
                                    bool property_file_saved, std::string_view failure_reason) {
    const std::string log_root = log_rootpath(image);
    RecordedResult result;
    result.success = records_success(status, vorlane_description);
    // A property file already saved lies in the log root.
    if (!(result.success && property_file_saved)) make_folders(log_root);
    const std::string success_marker = join_path(log_root, status_marker(process, "success"));
    const std::string failed_marker = join_path(log_root, status_marker(process, "failed"));

    if (result.success) {
        const std::string stamp = utc_stamp();
        // The property file comes before its marker. A run stopped in between leaves a file newer
        // than any earlier success marker, which is what record_outdated looks for in
        // descriptions.
        if (!property_file_saved) save_json(vorlane_description, property_file(log_root, process));
        create_marker_with_history(success_marker, stamp);
        // Removed last: a run stopped just before this leaves both markers, and preform_process
        // goes by the success marker.
        remove_if_present(failed_marker);
    } else {
        create_marker_with_history(failed_marker, utc_stamp(), failure_reason);
        remove_if_present(success_marker);
        // Properties of an earlier success must not outlive a failure. Whether there were any is
        // kept for the warning in report_process_result.
        result.removed_properties = remove_if_present(property_file(log_root, process));
    }
    return result;
}

void report_process_result(const std::string& image, const std::string& process, const RecordedResult& result,
                           const Json& vorlane_description, bool verbose) {
    if (result.removed_properties && verbose) {
        Message() << "Warning, " << process
                  << " in this run has failed, previously generated properties will be removed.";
    }
    Json payload = Json::object();
    payload["image"] = force_decode(image);
    // The event carries what was recorded, not the status the step passed in: "success" with an
    // empty description is sent as "failed".
    payload["status"] = result.success ? "success" : "failed";
    payload["description"] = result.success ? vorlane_description : Json::object();
    ipc::send(process, payload);
}

void create_and_log_process(const std::string& image, const std::string& process, const std::string& status,
                            const Json& vorlane_description, bool verbose, bool property_file_saved) {
    // The files are written before the event goes out, so whoever receives it finds the result on
    // disk. No failure reason is passed, which leaves a failed marker empty.
    const RecordedResult result =
        record_process_files(image, process, status, vorlane_description, property_file_saved);
    report_process_result(image, process, result, vorlane_description, verbose);
}

void create_upload_log(const std::string& filepath, const std::string& status) {
    if (status != UPLOAD_SUCCESS_MARKER && status != UPLOAD_FAILED_MARKER)
        throw std::logic_error("invalid status " + status);
    const std::string log_root = log_rootpath(filepath);
    const std::string opposite = status == UPLOAD_SUCCESS_MARKER ? UPLOAD_FAILED_MARKER : UPLOAD_SUCCESS_MARKER;
    const std::string stamp = utc_stamp();
    const std::string marker_path = join_path(log_root, status);
    // A log root that has yet to be made can hold neither marker, so there is nothing to remove or
    // to test.
    if (!is_folder_following_links(log_root)) {
        make_folders(log_root);
        create_marker_with_history(marker_path, stamp);
        return;
    }
    // The opposite marker goes first: stopped in between, the image holds neither, never both.
    remove_if_present(join_path(log_root, opposite));
    // A marker already there is left as it is and gets no further history copy, so recording the
    // same status twice changes nothing.
    if (!exists_following_links(marker_path)) create_marker_with_history(marker_path, stamp);
}

void record_duplicate(const std::string& image, const std::string& process) {
    const std::string log_root = log_rootpath(image);
    make_folders(log_root);
    // The duplicate marker goes first: stopped after it, the image is already kept from the
    // upload, and the step, still without its success marker, runs again.
    create_empty_file(join_path(log_root, DUPLICATE_MARKER));
    create_marker_with_history(join_path(log_root, status_marker(process, "success")), utc_stamp());
    // A failure of an earlier run would contradict the success recorded now.
    remove_if_present(join_path(log_root, status_marker(process, "failed")));
}

void clear_duplicate(const std::string& image) {
    // The success marker that record_duplicate wrote with it stays, so the step still counts as
    // done for this image.
    remove_if_present(join_path(log_rootpath(image), DUPLICATE_MARKER));
}

void remove_property_file(const std::string& image, std::string_view process) {
    // The status markers stay. For the upload parameters a missing file still makes
    // record_outdated choose the image again, once a sequence id is recorded.
    remove_if_present(property_file(log_rootpath(image), process));
}

void flag_manual_upload(const std::string& image) {
    // Unlike flag_finalization, this makes no log root first, so it belongs after a step that has
    // made one.
    ensure_file_exists(join_path(log_rootpath(image), MANUAL_UPLOAD_MARKER));
}

void flag_finalization(const std::vector<std::string>& finalize_file_list,
                       const std::optional<std::string>& progress_label) {
    std::optional<ProgressBar> bar;
    // The bar exists only when a label is given; without one the loop runs silently.
    if (progress_label) bar.emplace(*progress_label, finalize_file_list.size());
    for (const auto& image : finalize_file_list) {
        const std::string log_root = log_rootpath(image);
        make_folders(log_root);
        ensure_file_exists(join_path(log_root, UPLOAD_FINALIZED_MARKER));
        if (bar) bar->advance();
    }
}

void save_upload_records(const std::vector<std::string>& images, const char* record,
                         const std::function<Json(const std::string& image)>& content_of) {
    std::vector<StagedFile> staged;
    staged.reserve(images.size());
    try {
        for (const std::string& image : images) {
            const std::string log_root = log_rootpath(image);
            make_folders(log_root);
            // All records are staged before the first is put in place. If one image's content
            // cannot be made or written, the staged files are discarded and no record has changed,
            // though log roots made on the way remain.
            staged.push_back(stage_file(join_path(log_root, record), property_text(content_of(image))));
        }
    } catch (...) {
        for (const StagedFile& file : staged) discard_staged_file(file);
        throw;
    }
    // By now every file has been tried. The first error is thrown, and the records that went in
    // stay in place.
    for (const std::string& error : commit_staged_files(staged)) {
        if (!error.empty()) throw std::runtime_error(error);
    }
}

std::optional<Json> load_upload_record(const std::string& filepath, const char* record) {
    const std::string path = join_path(log_rootpath(filepath), record);
    if (!exists_following_links(path)) return std::nullopt;
    Json content = load_json(path);
    // load_json turns a broken file into an empty object, so this treats a record that cannot be
    // read like one that is not there.
    if (!content.is_object() || content.empty()) return std::nullopt;
    return content;
}

void remove_upload_record(const std::string& filepath, const char* record) {
    remove_if_present(join_path(log_rootpath(filepath), record));
}

// --- single-image tests ---

bool process_status(const std::string& file_path, const std::string& process, const std::string& status) {
    return has_status(log_rootpath(file_path), process, status);
}

std::string failure_reason(const std::string& file_path, std::string_view process) {
    // Reads back what record_process_files put into the failed marker. No text gives an empty
    // string, the same as a failure recorded without a reason.
    return read_regular_file(join_path(log_rootpath(file_path), status_marker(process, "failed")), 256)
        .value_or("");
}

bool is_duplicate(const std::string& file_path) { return marker(file_path, DUPLICATE_MARKER); }

bool preform_process(const std::string& file_path, const std::string& process, bool rerun) {
    const std::string log_root = log_rootpath(file_path);
    if (!exists_following_links(log_root)) return true;  // nothing recorded yet: one test instead of two
    // An uploaded image is passed over even with `rerun`; `rerun` only overrides an earlier
    // success of the step itself.
    return !has_marker(log_root, UPLOAD_SUCCESS_MARKER) && (rerun || !has_status(log_root, process, "success"));
}

bool preform_upload(const std::string& file_path) {
    const std::string log_root = log_rootpath(file_path);
    // A failed upload is not asked about here, so an image whose upload failed is chosen again.
    return !has_marker(log_root, UPLOAD_SUCCESS_MARKER) &&
           has_status(log_root, IMAGE_DESCRIPTION_PROCESS, "success") && !has_marker(log_root, DUPLICATE_MARKER);
}

bool failed_upload(const std::string& file_path) {
    const std::string log_root = log_rootpath(file_path);
    // An image that holds both markers (left so by an older run) was uploaded.
    return has_marker(log_root, UPLOAD_FAILED_MARKER) && !has_marker(log_root, UPLOAD_SUCCESS_MARKER) &&
           !has_status(log_root, IMAGE_DESCRIPTION_PROCESS, "failed") && !has_marker(log_root, DUPLICATE_MARKER);
}

bool success_upload(const std::string& file_path) {
    const std::string log_root = log_rootpath(file_path);
    // A manual upload counts only once finalised. With the success and manual markers alone this
    // is false and preform_finalize true; adding the finalised marker turns both round, while
    // success_only_manual_upload is true in either case.
    return has_marker(log_root, UPLOAD_SUCCESS_MARKER) &&
           (!has_marker(log_root, MANUAL_UPLOAD_MARKER) || has_marker(log_root, UPLOAD_FINALIZED_MARKER));
}

bool success_only_manual_upload(const std::string& file_path) {
    const std::string log_root = log_rootpath(file_path);
    return has_marker(log_root, UPLOAD_SUCCESS_MARKER) && has_marker(log_root, MANUAL_UPLOAD_MARKER);
}

bool preform_finalize(const std::string& file_path) {
    const std::string log_root = log_rootpath(file_path);
    return has_marker(log_root, UPLOAD_SUCCESS_MARKER) && has_marker(log_root, MANUAL_UPLOAD_MARKER) &&
           !has_marker(log_root, UPLOAD_FINALIZED_MARKER);
}

// --- scans ---

namespace {

// The upload parameters member that holds the sequence id the upload groups an image by.
constexpr const char* UPLOAD_KEY = "key";

// A member of a property file, or absent when the file or the member is missing.
std::optional<Json> recorded_member(const std::string& file, const char* member) {
    const Json record = load_json(file);
    if (!record.is_object()) return std::nullopt;
    const auto it = record.find(member);
    if (it == record.end()) return std::nullopt;
    return *it;
}

// Whether the image's upload parameters or description, recorded by an earlier run, are behind what a later
// run killed before this step left: a new sequencing (another sequence id than the records they are made
// from), or, for the description, a new property file saved before the image was written and recorded (it
// is then newer than the success marker). The upload groups images by their parameters and sends their
// descriptions, so these must agree with the records and with the image.
bool record_outdated(const std::string& image, const std::string& process) {
    if (process != UPLOAD_PARAMS_PROCESS && process != IMAGE_DESCRIPTION_PROCESS) return false;
    const std::string log_root = log_rootpath(image);
    // The caller joins this answer to preform_process with "or", so without this test an uploaded
    // image would be chosen again. A duplicate has a success marker but need not have the records
    // compared below, and would look outdated.
    if (has_marker(log_root, UPLOAD_SUCCESS_MARKER) || has_marker(log_root, DUPLICATE_MARKER)) return false;
    const auto sequence = recorded_member(property_file(log_root, SEQUENCE_PROCESS), VOR_SEQUENCE_UUID);
    // Without a recorded sequence there is nothing to compare with. With one, a missing key
    // differs as much as another key: sequence "s2" against key "s1" or none is outdated.
    if (process == UPLOAD_PARAMS_PROCESS)
        return sequence && recorded_member(property_file(log_root, UPLOAD_PARAMS_PROCESS), UPLOAD_KEY) != sequence;
    const std::string description_file = property_file(log_root, IMAGE_DESCRIPTION_PROCESS);
    const auto saved = identity_of(description_file);
    const auto recorded = identity_of(join_path(log_root, status_marker(IMAGE_DESCRIPTION_PROCESS, "success")));
    // Only a strictly newer file counts. The file is written just before its marker, and both may
    // carry the same time on a file system with coarse times. If either is missing, the ids below
    // decide.
    if (saved && recorded && saved->modified_ns > recorded->modified_ns) return true;
    const auto described = recorded_member(description_file, VOR_SEQUENCE_UUID);
    if (sequence && described != sequence) return true;
    const auto key = recorded_member(property_file(log_root, UPLOAD_PARAMS_PROCESS), UPLOAD_KEY);
    // The description is also held against the upload key, so that all three records name the same
    // sequence; without a key this test has no say.
    return key && described != key;
}

}  // namespace

void print_no_images_to_run(const std::string& what) {
    Message() << "No images to run " << what << "\n"
              << "If the images have already been processed and not yet uploaded, they can be processed again, "
                 "by passing the argument --rerun";
}

std::vector<std::string> get_process_file_list(const std::string& import_path, const std::string& process,
                                               bool rerun, bool verbose, bool skip_subfolders,
                                               const std::optional<std::string>& root_dir) {
    std::size_t all = 0;
    // Every step starts here, so this is where the temporary files of killed runs beside the images go.
    const Visit remove_left_overs = [verbose](const std::string& folder, const std::string& name) {
        const auto owner = temporary_file_owner(name);
        // A name without an owner is no temporary file, and the file of a running process, this
        // one included, may still be in use.
        if (!owner || process_is_running(*owner)) return;
        const std::string path = join_path(folder, name);
        if (!remove_if_present(path)) return;
        if (verbose) Message() << "Removed " << path << ", a temporary file left by an interrupted run.";
    };
    auto images = scan(
        import_path, skip_subfolders, root_dir,
        [&](const std::string& image) {
            // With `rerun` the first test already takes every image not uploaded, and
            // record_outdated refuses uploaded ones, so it could add nothing.
            return preform_process(image, process, rerun) || (!rerun && record_outdated(image, process));
        },
        &all, &remove_left_overs);
    // The walk has already met every image of the tree; only a folder listing needs its own count.
    const std::size_t total = skip_subfolders ? count_images_below(root_dir.value_or(import_path)) : all;
    print_processing_start(total, images.size(), process);
    return images;
}

namespace {

// Whether a file or folder named like a temporary one belongs to a run that has ended. A name that carries
// this run's own id is one a dead run left: this run makes its temporary files after the sweep.
bool left_by_dead_run(const std::string& name) {
    const auto owner = temporary_file_owner(name);
    return owner && (*owner == ::getpid() || !process_is_running(*owner));
}

void remove_dead_runs_files(const std::string& folder, bool verbose) {
    Listing listing;
    try {
        listing = list_folder(folder);
    } catch (const std::system_error&) {
        return;  // unreadable folders are passed over
    }
    const auto removed = [&](const std::string& path) {
        if (verbose) Message() << "Removed " << path << ", a temporary file left by an interrupted run.";
    };
    for (const auto& name : listing.files) {
        if (!left_by_dead_run(name)) continue;
        const std::string path = join_path(folder, name);
        // Unlike the sweep in get_process_file_list, which throws when a removal fails, this goes
        // on to the next file.
        if (::unlink(path.c_str()) == 0) removed(path);  // one that cannot be removed is no reason to stop
    }
    for (const auto& name : listing.folders) {
        const std::string child = join_path(folder, name);
        struct stat info {};
        // Links are left alone, so neither the descent nor remove_all leaves the tree through one.
        if (::lstat(child.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
        // A folder that no dead run owns is searched, `.vorlane` folders included; one that a dead
        // run left goes as a whole, without looking at the names inside.
        if (!left_by_dead_run(name)) {
            remove_dead_runs_files(child, verbose);
            continue;
        }
        std::error_code ignored;
        if (fs::remove_all(child, ignored) > 0) removed(child);
    }
}

}  // namespace

void remove_temporary_files_of_dead_runs(const std::string& import_path, bool verbose) {
    // Has to run before this run makes its first temporary file, because left_by_dead_run takes a
    // name with this run's own id for a left-over.
    remove_dead_runs_files(absolute_path(import_path), verbose);
}

std::vector<std::string> get_process_status_file_list(const std::string& import_path, const std::string& process,
                                                      const std::string& status, bool skip_subfolders,
                                                      const std::optional<std::string>& root_dir) {
    return scan(import_path, skip_subfolders, root_dir,
                [&](const std::string& image) { return process_status(image, process, status); });
}

std::vector<std::string> get_total_file_list(const std::string& import_path, bool skip_subfolders) {
    // The test accepts every photo, so uploaded images and duplicates are in the list too.
    return scan(import_path, skip_subfolders, std::nullopt, [](const std::string&) { return true; });
}

std::vector<std::string> get_upload_file_list(const std::string& import_path, bool skip_subfolders) {
    return scan(import_path, skip_subfolders, std::nullopt, preform_upload);
}

std::vector<std::string> get_success_upload_file_list(const std::string& import_path, bool skip_subfolders) {
    return scan(import_path, skip_subfolders, std::nullopt, success_upload);
}

std::vector<std::string> get_success_only_manual_upload_file_list(const std::string& import_path,
                                                                  bool skip_subfolders) {
    return scan(import_path, skip_subfolders, std::nullopt, success_only_manual_upload);
}

std::vector<std::string> get_video_file_list(const std::string& video_file, bool skip_subfolders) {
    std::vector<std::string> out;
    const std::string top = absolute_path(video_file);
    // Only regular files (a link counts as what it points to): a pipe named like a video would keep
    // ffmpeg or the box reader waiting forever.
    const auto keep = [&](const std::string& folder, const std::string& name) {
        std::string path = join_path(folder, name);
        if (is_regular_file_following_links(path)) out.push_back(std::move(path));
    };
    if (skip_subfolders) {
        // A top that cannot be listed throws here, while the walk below passes over it and the
        // result is an empty list.
        for (const auto& name : list_folder(top).files) {
            if (is_video_name(name)) keep(top, name);
        }
    } else {
        // Program folders are entered here, unlike in the image scans.
        walk(top, false, is_video_name, keep);
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

std::size_t scan_folder_tree(const std::string& folder, std::vector<FolderScan>& out) {
    // A log folder, like one that cannot be read, adds no entry and no images to its parent's
    // count.
    if (folder.find(LOGS_FOLDER_MARK) != std::string::npos) return 0;
    Listing listing;
    try {
        listing = list_folder(folder);
    } catch (const std::system_error&) {
        return 0;
    }
    // The recursion appends to `out` and may move its elements, so the entry is found again by its
    // index; a reference would dangle.
    const size_t index = out.size();
    out.push_back({folder, {}, !listing.files.empty(), 0});
    std::size_t images = 0;
    for (const auto& name : listing.files) {
        if (is_photo(folder, name)) ++images;
    }
    for (const auto& name : listing.folders) {
        if (name == PROGRAM_FOLDER) continue;
        const std::string child = join_path(folder, name);
        struct stat info {};
        if (::lstat(child.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) continue;
        images += scan_folder_tree(child, out);
    }
    // The names are moved only now because the loop above still reads them. The count is complete
    // only after the subfolders: 2 photos here and 3 in a child make 5.
    out[index].names = std::move(listing.files);
    out[index].images_below = images;
    return images;
}

}  // namespace

std::vector<FolderScan> scan_folders(const std::string& import_path) {
    std::vector<FolderScan> out;
    // Each folder gets its entry before its children do, so the import path comes first and
    // parents stand before their subfolders.
    scan_folder_tree(absolute_path(import_path), out);
    return out;
}

std::vector<std::string> get_process_file_list(const FolderScan& folder, const std::string& process, bool rerun) {
    std::vector<std::string> images;
    // Goes by the names scan_folders found, so files added since are not seen, but the markers are
    // read afresh for each step. Neither outdated records nor left-over temporary files are looked
    // for here.
    for (const auto& name : folder.names) {
        if (!is_photo(folder.path, name)) continue;
        std::string image = join_path(folder.path, name);
        if (preform_process(image, process, rerun)) images.push_back(std::move(image));
    }
    std::sort(images.begin(), images.end());
    // The total covers the folder and everything below it, so photos in subfolders are reported as
    // skipped.
    print_processing_start(folder.images_below, images.size(), process);
    return images;
}

}  // namespace vorlane
