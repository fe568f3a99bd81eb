#pragma once

#include <cstddef>
#include <functional>

namespace vorlane {

// One thread per core the machine reports, at least one.
unsigned core_count();

// Calls `work(i)` once for every i in [0, count) on up to `threads` threads, the calling thread being one
// of them, lowest indexes first, and returns when every call has returned. When calls throw, the
// exception of the lowest index is thrown here once all calls are over.
void parallel_for(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work);

}  // namespace vorlane
