#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json_format.hpp"

namespace vorlane {

// Records a step's results for many images as create_and_log_process does one, a batch at a time: the
// property files of a batch are written on every core and made durable with one flush of the file system,
// then put in place, then the markers are written on every core, and last the messages and events go out
// in the order the results were added. A run killed, or a machine stopped, at any moment never leaves a
// success marker beside a property file that is not whole on the disk.
//
// A full batch is written on a thread of its own while the step goes on (the flush waits on the disk);
// its messages and events go out when the next batch is handed over, or at finish(). With `verbose`, a
// failure is recorded at once (after the results added before it), so that its warning keeps its place
// among the step's own messages. Whatever is still pending is recorded by finish(), or by the destructor
// when the step stops with an exception.
class ResultRecorder {
public:
    ResultRecorder(std::string process, bool verbose);
    ResultRecorder(const ResultRecorder&) = delete;
    ResultRecorder& operator=(const ResultRecorder&) = delete;
    ~ResultRecorder();

    // `status` is "success" or "failed"; an empty description turns it into "failed". `then_marker`, when
    // given, is a marker not tied to a process (MANUAL_UPLOAD_MARKER) that the image gets once its result
    // is recorded, an existing one left untouched.
    void add(const std::string& image, const std::string& status, Json description = Json::object(),
             std::optional<std::string> then_marker = std::nullopt);
    // Records what is pending; throws the error of the first image that could not be recorded, after
    // reporting the images before it.
    void finish();

private:
    struct Entry {
        std::string image;
        std::string status;
        Json description;
        std::optional<std::string> then_marker;
    };
    struct Batch;

    // Waits for the batch being written, and reports it.
    void collect();
    // Writes the pending results on a thread of their own, or here.
    void hand_over(bool wait);

    std::string process_;
    bool verbose_;
    std::vector<Entry> pending_;
    std::unique_ptr<Batch> writing_;
    std::future<void> written_;
};

// Records one status (and description) for every image of the list.
void create_and_log_process_in_list(const std::vector<std::string>& process_file_list, const std::string& process,
                                    const std::string& status, bool verbose,
                                    const Json& vorlane_description = Json::object());

}  // namespace vorlane
