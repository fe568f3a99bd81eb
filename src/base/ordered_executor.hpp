#pragma once

#include <cstddef>
#include <functional>

namespace vorlane {

// The threads a step's work runs on: one per core, or the number VORLANE_THREADS gives (the tests set 1
// to compare a run with a run of one item at a time).
unsigned worker_count();

// The images whose files a step makes durable together, with one flush: 1,024, or the number
// VORLANE_BATCH_SIZE gives (the crash tests set a small one, so that a run of few images has many batches);
// one when the step runs on one thread, where the loop of one image at a time is what runs.
std::size_t durable_batch_size();

// Runs `work(i)` for every i in [0, count) on up to `threads` threads, the calling thread one of them,
// and `then(i)` on the calling thread in increasing order of i, each once work(i) has returned.
// Everything work(i) says (messages, events) is held and said as one block just before then(i), so the
// output is what the loop `for (i...) { work(i); then(i); }` gives on one thread; with one thread that
// loop is what runs. At most `window` items run ahead of the one whose turn it is. When work(i) or then(i)
// throws, the items before i have had their turn, the block of i is said, no item starts after it, and
// the exception is thrown here once the items still running are over; what they said is dropped.
void run_in_order(std::size_t count, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t)>& then = nullptr, unsigned threads = worker_count(),
                  std::size_t window = 64);

}  // namespace vorlane
