#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace vorlane {

// The files an image scan passes over because they hold pictures of a type the program does not take
// (PNG, HEIC, camera raw and the like), counted by extension. Other files (traces, videos, notes) are no
// photos left out, and hidden files and those in hidden folders are not the user's photos.
class LeftOutFiles {
public:
    // `root` is the folder the scan started from; `folder` the one holding the file `name`.
    explicit LeftOutFiles(std::string root) : root_(std::move(root)) {}

    void add(const std::string& folder, std::string_view name);
    std::size_t count() const;
    // "Left out 3 files whose type is not taken: 2 .png, 1 .heic (...)"; empty when there are none.
    std::string message() const;

private:
    std::string root_;
    std::map<std::string, std::size_t> by_extension_;
};

// Prints the message once in a run: every step of a run scans the same files again.
void report_left_out_once(const LeftOutFiles& files);

}  // namespace vorlane
