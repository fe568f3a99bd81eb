#include "log_store/left_out_files.hpp"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "base/console.hpp"
#include "base/file_io.hpp"
#include "base/text.hpp"

namespace vorlane {
namespace {

// Picture formats a camera, a phone or an editor writes, that the program does not read.
constexpr std::string_view PICTURE_EXTENSIONS[] = {
    "png", "heic", "heif", "hif", "avif", "webp", "bmp", "jxl", "jp2", "j2k", "psd", "ppm", "pbm",
    "dng", "raw",  "cr2",  "cr3", "crw",  "nef",  "nrw", "arw", "srf", "sr2", "orf", "rw2", "raf",
    "pef", "srw",  "x3f",  "3fr", "erf",  "kdc",  "mrw", "rwl", "iiq", "gpr", "insp"};

constexpr const char* TAKEN = "(the types taken are .jpg, .jpeg, .tif, .tiff, .gif, .pgm and .pnm)";

bool is_picture_extension(std::string_view extension) {
    return std::find(std::begin(PICTURE_EXTENSIONS), std::end(PICTURE_EXTENSIONS), extension) !=
           std::end(PICTURE_EXTENSIONS);
}

}  // namespace

void LeftOutFiles::add(const std::string& folder, std::string_view name) {
    if (name.empty() || name.front() == '.' || temporary_file_owner(name)) return;
    if (folder.size() > root_.size() && folder.find("/.", root_.size()) != std::string::npos) return;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return;
    const std::string extension = to_lower_ascii(name.substr(dot + 1));
    if (is_picture_extension(extension)) ++by_extension_[extension];
}

std::size_t LeftOutFiles::count() const {
    std::size_t total = 0;
    for (const auto& [extension, count] : by_extension_) total += count;
    return total;
}

std::string LeftOutFiles::message() const {
    const std::size_t total = count();
    if (total == 0) return "";
    // The most frequent type first; equal counts in the order of their names.
    std::vector<std::pair<std::string, std::size_t>> types(by_extension_.begin(), by_extension_.end());
    std::stable_sort(types.begin(), types.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> parts;
    for (const auto& [extension, count] : types) parts.push_back(std::to_string(count) + " ." + extension);
    return "Left out " + std::to_string(total) + (total == 1 ? " file" : " files") +
           " whose type is not taken: " + joined(parts, ", ") + " " + TAKEN + ".";
}

void report_left_out_once(const LeftOutFiles& files) {
    static std::atomic<bool> reported = false;
    if (files.count() == 0 || reported.exchange(true)) return;
    Message() << files.message();
}

}  // namespace vorlane
