#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/console.hpp"
#include "base/json_format.hpp"
#include "log_store/log_root.hpp"

namespace vorlane {

// Records a step's results for many images as create_and_log_process does one, a batch at a time: the
// property files of a batch are written on every core and made durable with one flush of the file system,
// then put in place, then the markers are written on every core. A run killed, or a machine stopped, at
// any moment never leaves a success marker beside a property file that is not whole on the disk.
//
// A full batch is written on a thread of its own while the step goes on (the flush waits on the disk).
// Meanwhile what the step says on this thread is held, and said in its place: each result's message and
// event after what was said before it was added, as recording image by image gives them. Whatever is
// still pending is recorded by finish(), or by the destructor when the step stops with an exception.
// With one worker thread (worker_count) each result is recorded when it is added.
class ResultRecorder {
public:
    ResultRecorder(std::string process, bool verbose);
    ResultRecorder(const ResultRecorder&) = delete;
    ResultRecorder& operator=(const ResultRecorder&) = delete;
    ~ResultRecorder();

    // An empty description turns a success into a failure. `then_marker`, when
    // given, is a marker not tied to a process (MANUAL_UPLOAD_MARKER) that the image gets once its result
    // is recorded, an existing one left untouched.
    void add(const std::string& image, ProcessStatus status, Json description = Json::object(),
             std::optional<std::string> then_marker = std::nullopt);
    // A failure with its reason (FAILURE_REASON_*), kept in the log store.
    void add_failure(const std::string& image, std::string reason);
    // Records what is pending and says what was held; throws the error of the first image that could not
    // be recorded, after reporting the images before it.
    void finish();

private:
    struct Entry {
        std::string image;
        ProcessStatus status = ProcessStatus::failed;
        Json description;
        std::optional<std::string> then_marker;
        Said said_before;  // what the step said after the previous result was added
        std::string failure_reason;
    };
    struct Batch;

    void push(Entry entry);
    // Waits for the batch being written, and reports it.
    void collect();
    // Writes the pending results on a thread of their own, or here.
    void hand_over(bool wait);
    void hold();
    // Says what was held where the step spoke before.
    void stop_holding();

    std::string process_;
    bool verbose_;
    std::size_t batch_size_;
    Said* outer_;  // where the step spoke before
    Said held_;
    std::optional<SpeakTo> holding_;
    std::vector<Entry> pending_;
    std::unique_ptr<Batch> writing_;
    std::future<void> written_;
};

// Records one status (and description) for every image of the list.
void create_and_log_process_in_list(const std::vector<std::string>& process_file_list, const std::string& process,
                                    ProcessStatus status, bool verbose,
                                    const Json& vorlane_description = Json::object());

}  // namespace vorlane
