/*
 * Runs numbered items on several threads while their output and follow-up calls keep index order.
 * run_in_order starts helpers that loop in Run::worker, and the calling thread enters Run::lead,
 * which gives finished items their turn and runs items itself while the next turn is not ready.
 * Both take indexes from next_start_ under mutex_, and changed_ is notified when an item ends, the
 * turn moves or the run stops. lead has to run before the helpers are joined, because they wait
 * for the turns it moves and the stop_ it sets.
 */
#include "base/ordered_executor.hpp"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/console.hpp"

namespace vorlane {
namespace {

// A positive number set in the environment, or 0.
std::size_t number_from_environment(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) return 0;
    const std::string_view value(text);
    std::size_t number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // Text that is not digits to its end, such as "8x", or a number too large for size_t counts as
    // not set.
    return ec == std::errc{} && end == value.data() + value.size() ? number : 0;
}

// Enough that one flush stands for many files (each costs about what a flush of one file does), few enough
// that a killed run loses little and the files waiting for it take little memory.
constexpr std::size_t DURABLE_BATCH = 1024;

// One item: what it said, and how it ended.
struct Slot {
    Said said;
    std::exception_ptr error;
    // Set under mutex_ once said and error are complete, so lead, having seen it true under the
    // lock, can read both without the lock.
    bool done = false;
};

class Run {
public:
    // A window of 0 is raised to 1: with 0, may_start would refuse even the first item and lead
    // would wait forever.
    Run(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t window)
        : work_(work), window_(std::max<std::size_t>(window, 1)), slots_(count) {}

    void worker() {
        while (true) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || next_start_ == slots_.size() || may_start(); });
            if (stop_ || next_start_ == slots_.size()) return;
            const std::size_t i = next_start_++;
            lock.unlock();
            run_item(i);
        }
    }

    // The calling thread: gives each item its turn in order, and runs items while it waits.
    void lead(const std::function<void(std::size_t)>& then) {
        std::exception_ptr failure;
        for (std::size_t turn = 0; turn < slots_.size();) {
            std::unique_lock lock(mutex_);
            if (slots_[turn].done) {
                lock.unlock();
                Slot& slot = slots_[turn];
                slot.said.release();
                failure = slot.error;
                if (!failure && then) {
                    try {
                        then(turn);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                }
                if (failure) break;
                lock.lock();
                // turn_ is the copy of turn that may_start reads under the lock. Moving it opens
                // one place in the window: with a window of 64, item 64 can start once turn_ is 1.
                ++turn_;
                ++turn;
                changed_.notify_all();
            } else if (!stop_ && next_start_ < slots_.size() && may_start()) {
                const std::size_t i = next_start_++;
                lock.unlock();
                run_item(i);
            } else {
                // Item turn is already running on a helper here, since a window of at least 1
                // would otherwise have let it start. Its end notifies changed_, and the loop then
                // looks at the slot again.
                changed_.wait(lock);
            }
        }
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        failure_ = failure;
    }

    std::exception_ptr failure() const { return failure_; }

private:
    bool may_start() const { return next_start_ < turn_ + window_; }

    void run_item(std::size_t i) {
        Slot& slot = slots_[i];
        {
            // The inner block destroys this before done is set, so the item's output is no longer
            // being directed into slot.said when lead releases it.
            const SpeakTo into(&slot.said);
            try {
                work_(i);
            } catch (...) {
                slot.error = std::current_exception();
            }
        }
        const std::lock_guard lock(mutex_);
        slot.done = true;
        changed_.notify_all();
    }

    // A reference to the caller's function, which must therefore outlive the Run.
    const std::function<void(std::size_t)>& work_;
    const std::size_t window_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_start_ = 0;
    std::size_t turn_ = 0;
    bool stop_ = false;
    std::exception_ptr failure_;
};

}  // namespace

unsigned worker_count() {
    // The environment is read at the first call only; later changes to it have no effect. A value
    // too large for unsigned falls back to the core count instead of being cut short.
    static const unsigned threads = [] {
        const std::size_t chosen = number_from_environment("VORLANE_THREADS");
        if (chosen > 0 && chosen <= std::numeric_limits<unsigned>::max()) return static_cast<unsigned>(chosen);
        return std::max(1u, std::thread::hardware_concurrency());
    }();
    return threads;
}

std::size_t durable_batch_size() {
    if (worker_count() == 1) return 1;
    static const std::size_t size = [] {
        const std::size_t chosen = number_from_environment("VORLANE_BATCH_SIZE");
        return chosen > 0 ? chosen : DURABLE_BATCH;
    }();
    return size;
}

void run_in_order(std::size_t count, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t)>& then, unsigned threads, std::size_t window) {
    if (threads <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i);
            if (then) then(i);
        }
        return;
    }
    Run run(count, work, window);
    std::vector<std::thread> helpers;
    // The calling thread takes one of the places: 8 threads and 3 items start 2 helpers.
    const std::size_t wanted = std::min<std::size_t>(threads, count) - 1;
    try {
        for (std::size_t t = 0; t < wanted; ++t) helpers.emplace_back([&run] { run.worker(); });
    } catch (const std::system_error&) {  // no more threads to be had: the others do the work
    }
    run.lead(then);
    // The helpers use run and its slots, so they are joined before the exception is rethrown and
    // run is destroyed.
    for (std::thread& helper : helpers) helper.join();
    if (run.failure()) std::rethrow_exception(run.failure());
}

}  // namespace vorlane
