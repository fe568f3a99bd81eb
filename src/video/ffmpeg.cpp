/*
 * Runs ffprobe to describe a media file as JSON, and ffmpeg to copy a single stream out of one.
 * Both functions first require the source to be a regular file, and turn a non-zero exit status
 * into an exception.
 */
#include "video/ffmpeg.hpp"

#include <stdexcept>
#include <vector>

#include "base/file_io.hpp"
#include "video/media_tools.hpp"

namespace vorlane {
namespace {

// Joins the arguments with spaces and adds no quoting, so the result suits an error message, not a
// shell.
std::string command_text(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& arg : argv) text += (text.empty() ? "" : " ") + arg;
    return text;
}

}  // namespace

Json get_ffprobe(const std::string& path) {
    check_media_tool("ffprobe");
    if (!is_regular_file_following_links(path)) throw std::runtime_error("No such file: " + path);
    const ChildResult result = run_media_tool({"ffprobe", "-v", "quiet", "-print_format", "json", "-show_format",
                                               "-show_streams", media_path_argument(path)},
                                              ChildOutput::capture, ChildOutput::discard);
    // With "-v quiet" and the error output discarded, the exit status is what tells of a failure,
    // and the message can give no cause.
    if (result.exit_status != 0) throw std::runtime_error("ffprobe cannot read " + path);
    // The false argument makes malformed JSON come back as a discarded value instead of an
    // exception, so the check below handles it together with JSON that is not an object.
    Json probe = Json::parse(result.out, nullptr, false);
    if (probe.is_discarded() || !probe.is_object())
        throw std::runtime_error("ffprobe gave no readable description of " + path);
    return probe;
}

void extract_stream(const std::string& source, const std::string& dest, int stream_id) {
    if (!is_regular_file_following_links(source)) throw std::runtime_error("No such file: " + source);
    produce_file_atomically(dest, [&](const std::string& temporary) {
        // "-codec copy" passes the stream on without re-encoding, and "-map" picks it by index in
        // the first input: stream_id 2 gives "0:2". "-f rawvideo" names the output format, so
        // ffmpeg does not have to infer it from the temporary file's name.
        const std::vector<std::string> argv = {"ffmpeg",
                                               "-i",
                                               media_path_argument(source),
                                               "-y",
                                               "-nostats",
                                               "-loglevel",
                                               "0",
                                               "-codec",
                                               "copy",
                                               "-map",
                                               "0:" + std::to_string(stream_id),
                                               "-f",
                                               "rawvideo",
                                               media_path_argument(temporary)};
        const ChildResult result = run_media_tool(argv, ChildOutput::discard, ChildOutput::discard);
        std::vector<std::string> shown = argv;
        // The error names the requested destination instead of the temporary file; this relies on
        // the output path staying the last argument.
        shown.back() = media_path_argument(dest);
        if (result.exit_status != 0)
            throw std::runtime_error("Command '" + command_text(shown) + "' returned non-zero exit status " +
                                     std::to_string(result.exit_status) + ".");
    });
}

}  // namespace vorlane
