/*
 * Runs ffprobe on one file and turns its plain listing into key-value maps, one for each stream
 * section. The FFProbe constructor checks the tool first and the file second, then passes both
 * captured outputs to scan_stream_sections, which cuts them into sections and builds an FFStream
 * from each. The exit status is not looked at, so a run that fails simply yields whatever complete
 * sections it printed.
 */
#include "video/ffprobe.hpp"

#include <stdexcept>

#include "base/console.hpp"
#include "base/file_io.hpp"
#include "base/text.hpp"
#include "video/media_tools.hpp"

namespace vorlane {
namespace {

// "^.+=.+$" on the line without its line end: an "=" with at least one character on either side.
bool is_key_value_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Searching from index 1 leaves at least one character before the "=". For "ab=" the "=" is at
    // 2 and the size is 3, so 2 + 1 < 3 fails and the line is turned down.
    const size_t eq = line.size() < 3 ? std::string_view::npos : line.find('=', 1);
    return eq != std::string_view::npos && eq + 1 < line.size();
}

}  // namespace

FFStream::FFStream(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (!is_key_value_line(line)) {
            print_text("Warning: detected incorrect stream metadata line format: " + line +
                       (line.ends_with('\n') ? "" : "\n"));
            continue;
        }
        const std::string_view text = trim(line, WHITE_SPACE_AND_SEPARATORS);
        const size_t eq = text.find('=');
        std::string key(text.substr(0, eq));
        if (key.starts_with("TAG:")) key.erase(0, 4);
        // Only the first "=" separates, so "a=b=c" gives "a" the value "b=c". A repeated key keeps
        // its last value, and a tag shares its entry with a plain key of the same name.
        values_[key] = std::string(text.substr(eq + 1));
    }
}

bool FFStream::isVideo() const {
    const auto type = get("codec_type");
    return type && *type == "video";
}

std::optional<std::string> FFStream::get(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::vector<FFStream> scan_stream_sections(std::string_view out, std::string_view err) {
    std::vector<FFStream> streams;
    // Lines gather here until a closing marker turns them into a stream. An opening marker empties
    // the list, which drops text before the section, and a section that is never closed adds no
    // stream.
    std::vector<std::string> pending;
    for (std::string_view text : {out, err}) {
        while (!text.empty()) {
            const size_t end = text.find('\n');
            const std::string_view line = end == std::string_view::npos ? text : text.substr(0, end + 1);
            text.remove_prefix(line.size());
            if (line.starts_with("[STREAM]")) {
                pending.clear();
            } else if (line.starts_with("[/STREAM]")) {
                streams.emplace_back(pending);
                pending.clear();
            } else {
                pending.emplace_back(line);
            }
        }
    }
    return streams;
}

FFProbe::FFProbe(const std::string& video_file) : video_file(video_file) {
    check_media_tool("ffprobe");
    if (!is_regular_file_following_links(video_file)) throw std::runtime_error("No such media file " + video_file);
    const ChildResult result = run_media_tool({"ffprobe", "-show_streams", media_path_argument(video_file)});
    streams = scan_stream_sections(result.out, result.err);
    for (const FFStream& stream : streams)
        if (stream.isVideo()) video.push_back(stream);
}

}  // namespace vorlane
