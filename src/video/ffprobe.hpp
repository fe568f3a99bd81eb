#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// One "[STREAM]" section of ffprobe's plain listing: key to value, with "TAG:" taken off tag keys.
class FFStream {
public:
    // The lines between "[STREAM]" and "[/STREAM]"; a line that is not "key=value" is reported and skipped.
    explicit FFStream(const std::vector<std::string>& lines);

    bool isVideo() const;
    // The value of a key, or absent.
    std::optional<std::string> get(const std::string& key) const;
    const std::map<std::string, std::string>& values() const { return values_; }

private:
    std::map<std::string, std::string> values_;
};

// The streams of one media file as `ffprobe -show_streams` lists them. A file that ffprobe cannot read
// has no streams. Throws std::runtime_error "ffprobe not found. ..." when ffprobe cannot run and
// "No such media file <path>" when video_file is not a regular file.
class FFProbe {
public:
    explicit FFProbe(const std::string& video_file);

    std::string video_file;
    std::vector<FFStream> streams;  // in the order ffprobe printed them
    std::vector<FFStream> video;    // the video streams among them
};

// The stream sections of ffprobe's standard output followed by its standard error; lines outside a
// section are dropped.
std::vector<FFStream> scan_stream_sections(std::string_view out, std::string_view err);

}  // namespace vorlane
