#include "log_store/result_recorder.hpp"

#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "base/file_io.hpp"
#include "base/ordered_executor.hpp"
#include "base/path_parts.hpp"
#include "base/progress_bar.hpp"
#include "base/staged_files.hpp"
#include "log_store/log_folder_index.hpp"
#include "log_store/log_root.hpp"
#include "log_store/processing.hpp"

namespace vorlane {

// The results of a batch on their way, and what became of each.
struct ResultRecorder::Batch {
    std::vector<Entry> entries;
    std::vector<RecordedResult> results;
    std::vector<std::exception_ptr> errors;
    std::size_t end = 0;  // the first image whose recording failed, or the number of images

    void write(const std::string& process);
    void report(const std::string& process, bool verbose, Said* voice);
};

// An error stops the batch at its image: the images after it are left unrecorded where that can still be
// decided, as a recording image by image would have stopped there.
void ResultRecorder::Batch::write(const std::string& process) {
    const std::size_t count = entries.size();
    results.resize(count);
    errors.resize(count);
    const auto first_error = [&] {
        std::size_t i = 0;
        while (i < count && !errors[i]) ++i;
        return i;
    };

    // The new property files, written beside their targets.
    std::vector<std::optional<StagedFile>> staged(count);
    std::vector<std::string> texts(count);
    std::vector<char> made_log_root(count, 0);
    run_in_order(count, [&](std::size_t i) {
        const Entry& entry = entries[i];
        if (!records_success(entry.status, entry.description)) return;
        try {
            const std::string log_root = log_rootpath(entry.image);
            texts[i] = property_text(entry.description);
            made_log_root[i] = make_log_root(log_root);
            const std::string path = property_file(log_root, process);
            staged[i] = stage_file(path, texts[i], replacing_in_log_root(path));
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });

    // One flush for all of them, then each put in place.
    end = first_error();
    std::vector<StagedFile> to_commit;
    std::vector<std::string> committed_texts;
    std::vector<std::size_t> owner;
    for (std::size_t i = 0; i < count; ++i) {
        if (!staged[i]) continue;
        if (i < end) {
            to_commit.push_back(*staged[i]);
            committed_texts.push_back(std::move(texts[i]));
            owner.push_back(i);
        } else {
            discard_staged_file(*staged[i]);
            // An image after the error is left as it was.
            if (made_log_root[i]) {
                const std::string log_root = log_rootpath(entries[i].image);
                ::rmdir(log_root.c_str());
                forget_log_root(log_root);
            }
        }
    }
    const std::vector<std::string> commit_errors = commit_log_files(to_commit, FolderFlush::None, committed_texts);
    for (std::size_t k = 0; k < commit_errors.size(); ++k) {
        if (!commit_errors[k].empty())
            errors[owner[k]] = std::make_exception_ptr(std::runtime_error(commit_errors[k]));
    }

    // The markers.
    end = first_error();
    run_in_order(end, [&](std::size_t i) {
        const Entry& entry = entries[i];
        try {
            results[i] = record_process_files(entry.image, process, entry.status, entry.description, true,
                                              entry.failure_reason);
            if (entry.then_marker)
                create_marker(join_path(log_rootpath(entry.image), *entry.then_marker), MarkerWrite::keep);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });
    end = first_error();
}

void ResultRecorder::Batch::report(const std::string& process, bool verbose, Said* voice) {
    const SpeakTo into(voice);
    for (std::size_t i = 0; i < end; ++i) {
        entries[i].said_before.release();
        report_process_result(entries[i].image, process, results[i], entries[i].description, verbose);
    }
    if (end == entries.size()) return;
    entries[end].said_before.release();
    std::rethrow_exception(errors[end]);
}

ResultRecorder::ResultRecorder(std::string process, bool verbose)
    : process_(std::move(process)), verbose_(verbose), batch_size_(durable_batch_size()), outer_(current_voice()) {
    hold();
}

ResultRecorder::~ResultRecorder() {
    // A step that stops with an exception has its earlier images recorded, as one recording image by
    // image would have; an error of this recording cannot replace the one already on its way.
    try {
        collect();
    } catch (...) {
    }
    try {
        hand_over(true);
    } catch (...) {
    }
    stop_holding();
}

void ResultRecorder::add(const std::string& image, ProcessStatus status, Json description,
                         std::optional<std::string> then_marker) {
    push({image, status, std::move(description), std::move(then_marker), Said(), std::string()});
}

void ResultRecorder::add_failure(const std::string& image, std::string reason) {
    push({image, ProcessStatus::failed, Json::object(), std::nullopt, Said(), std::move(reason)});
}

void ResultRecorder::push(Entry entry) {
    hold();
    entry.said_before = std::move(held_);
    pending_.push_back(std::move(entry));
    held_ = Said();
    if (pending_.size() >= batch_size_) hand_over(batch_size_ == 1);
}

void ResultRecorder::finish() {
    try {
        hand_over(true);
    } catch (...) {
        stop_holding();
        throw;
    }
    stop_holding();
}

void ResultRecorder::hold() {
    if (!holding_) holding_.emplace(&held_);
}

void ResultRecorder::stop_holding() {
    if (!holding_) return;
    holding_.reset();
    // Pending results come first: said before what was held, as they were added before it.
    held_.release();
}

void ResultRecorder::collect() {
    if (!writing_) return;
    const std::unique_ptr<Batch> batch = std::move(writing_);
    written_.get();
    batch->report(process_, verbose_, outer_);
}

void ResultRecorder::hand_over(bool wait) {
    collect();
    if (pending_.empty()) return;
    writing_ = std::make_unique<Batch>();
    writing_->entries = std::move(pending_);
    pending_.clear();
    if (batch_size_ > 1) {
        try {
            written_ = std::async(std::launch::async, [batch = writing_.get(), this] { batch->write(process_); });
            if (wait) collect();
            return;
        } catch (const std::system_error&) {  // no thread to be had: the batch is written here
        }
    }
    const std::unique_ptr<Batch> batch = std::move(writing_);
    batch->write(process_);
    batch->report(process_, verbose_, outer_);
}

void create_and_log_process_in_list(const std::vector<std::string>& process_file_list, const std::string& process,
                                    ProcessStatus status, bool verbose, const Json& vorlane_description) {
    ProgressBar bar("Logging", process_file_list.size());
    ResultRecorder recorder(process, verbose);
    for (const auto& image : process_file_list) {
        recorder.add(image, status, vorlane_description);
        bar.advance();
    }
    recorder.finish();
}

}  // namespace vorlane
