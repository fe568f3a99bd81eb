#include "video/media_tools.hpp"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace vorlane {
namespace {

std::runtime_error not_found(const std::string& program) {
    return std::runtime_error(
        program +
        " not found. Install ffmpeg, which brings both ffmpeg and ffprobe (Debian and "
        "Ubuntu: apt-get install ffmpeg; macOS: brew install ffmpeg; Windows: "
        "https://ffmpeg.org/download.html), and make sure both are on the search path (PATH).");
}

}  // namespace

ChildResult run_media_tool(const std::vector<std::string>& argv, ChildOutput out, ChildOutput err) {
    try {
        return run_child(argv, out, err);
    } catch (const ProgramNotFound& error) {
        throw not_found(error.program());
    }
}

void check_media_tool(const std::string& program) {
    // A passed check is remembered for the search path it was made with: each check runs the program.
    static std::map<std::string, std::string> passed;
    const char* search_path = std::getenv("PATH");
    const std::string key = search_path != nullptr ? search_path : "";
    const auto it = passed.find(program);
    if (it != passed.end() && it->second == key) return;
    if (run_media_tool({program, "-h"}, ChildOutput::discard, ChildOutput::discard).exit_status != 0)
        throw not_found(program);
    passed[program] = key;
}

std::string media_path_argument(const std::string& path) {
    // Not normalised: "link/.." must stay what the file system makes of it.
    return std::filesystem::absolute(path.empty() ? "." : path).string();
}

}  // namespace vorlane
