#include "upload/sequence_pipeline.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/progress_bar.hpp"

namespace vorlane {
namespace {

// Archives packed ahead of the sequences being sent: one per core keeps both cores packing while the
// line is busy, and bounds the temporary space to that many archives more.
constexpr size_t PACKERS = 2;

struct Slot {
    std::optional<PreparedSequence> sequence;
    std::unique_ptr<SequenceArchive> archive;
    std::exception_ptr failure;  // of preparing or packing, raised at the sequence's turn
    bool packed = false;
    bool holds_archive = false;  // counted among the archives on disk until it is sent
};

class Pipeline {
public:
    Pipeline(const std::vector<SequenceGroup>& groups, const ImageParams& file_params,
             const SequencePipelineOptions& options)
        : options_(options), slots_(groups.size()) {
        for (size_t i = 0; i < groups.size(); ++i) {
            try {
                slots_[i].sequence = prepare_sequence(groups[i].images, groups[i].key, file_params);
            } catch (const std::exception&) {
                slots_[i].failure = std::current_exception();
            }
        }
        // The sign-in, when the store does not know the user, comes before anything else, as the first
        // sequence needs it; a sequence that cannot be packed at all fails before it.
        if (slots_.empty()) return;
        if (slots_.front().failure) std::rethrow_exception(slots_.front().failure);
        settings_ = sequence_upload_settings(file_params);
        settings_.dry_run = options.dry_run;
        settings_.retry = options.retry;
        settings_.keep_handles = options.keep_going;
        settings_.hold_lines = options.senders > 1;
    }

    int run() {
        const size_t senders = std::min<size_t>(static_cast<size_t>(std::max(options_.senders, 1)), slots_.size());
        const size_t packers = std::min(PACKERS, slots_.size());
        // Side by side, one more bar shows the whole upload.
        std::optional<ProgressBar> overall;
        if (senders > 1) {
            std::uint64_t total = 0;
            for (const Slot& slot : slots_)
                if (needs_archive(slot)) total += packed_bytes(*slot.sequence);
            overall.emplace("Uploading " + std::to_string(slots_.size()) + " sequences", total,
                            ProgressUnit::bytes);
            settings_.overall = &*overall;
        }
        std::vector<std::thread> threads;
        for (size_t i = 0; i < packers; ++i) threads.emplace_back([this, senders] { pack_loop(senders); });
        for (size_t i = 0; i < senders; ++i) threads.emplace_back([this] { send_loop(); });
        for (std::thread& thread : threads) thread.join();
        if (first_failure_) std::rethrow_exception(first_failure_);
        return passing_failures_;
    }

private:
    bool needs_archive(const Slot& slot) const {
        return !slot.failure && !slot.sequence->images.empty() &&
               (!slot.sequence->recorded_handle || options_.dry_run);
    }

    void pack_loop(size_t senders) {
        while (true) {
            std::unique_lock lock(mutex_);
            // Sequences being sent, packed or being packed each hold an archive.
            changed_.wait(lock,
                          [&] { return stop_ || next_pack_ == slots_.size() || archives_ < senders + PACKERS; });
            if (stop_ || next_pack_ == slots_.size()) return;
            Slot& slot = slots_[next_pack_++];
            if (needs_archive(slot)) {
                ++archives_;
                slot.holds_archive = true;
                lock.unlock();
                try {
                    slot.archive = std::make_unique<SequenceArchive>(slot.sequence->images,
                                                                     slot.sequence->root_dir, &cancel_);
                } catch (const std::exception&) {
                    slot.failure = std::current_exception();
                }
                lock.lock();
            }
            slot.packed = true;
            changed_.notify_all();
        }
    }

    void send_loop() {
        while (true) {
            std::unique_lock lock(mutex_);
            if (stop_ || next_send_ == slots_.size()) return;
            const size_t index = next_send_++;
            Slot& slot = slots_[index];
            changed_.wait(lock, [&] { return slot.packed || stop_; });
            if (!slot.packed) return;
            lock.unlock();
            std::exception_ptr failure = slot.failure;
            if (!failure) {
                try {
                    upload_sequence_v4(*slot.sequence, slot.archive.get(), settings_);
                } catch (const PassingUploadFailure& error) {
                    if (options_.keep_going) {
                        print_line(error.what(), true);
                        ++passing_failures_;
                    } else {
                        failure = std::current_exception();
                    }
                } catch (const std::exception&) {
                    failure = std::current_exception();
                }
            }
            slot.archive.reset();
            lock.lock();
            if (slot.holds_archive) --archives_;
            if (failure) fail(index, failure);
            changed_.notify_all();
        }
    }

    // The failure of the earliest sequence ends the upload; no sequence starts after it.
    void fail(size_t index, std::exception_ptr failure) {
        if (!first_failure_ || index < first_failure_index_) {
            first_failure_ = failure;
            first_failure_index_ = index;
        }
        stop_ = true;
        cancel_ = true;
    }

    SequencePipelineOptions options_;
    SequenceUploadSettings settings_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_pack_ = 0;
    size_t next_send_ = 0;
    size_t archives_ = 0;
    bool stop_ = false;
    std::atomic<bool> cancel_ = false;
    std::atomic<int> passing_failures_ = 0;
    std::exception_ptr first_failure_;
    size_t first_failure_index_ = 0;
};

}  // namespace

int upload_sequences(const std::vector<SequenceGroup>& groups, const ImageParams& file_params,
                     const SequencePipelineOptions& options) {
    Pipeline pipeline(groups, file_params, options);
    return pipeline.run();
}

}  // namespace vorlane
