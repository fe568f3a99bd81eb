/*
 * Shares out indexes through one atomic counter, so a thread that finishes early simply takes the
 * next one. An exception is stored without stopping the loop, and the caller joins its helpers
 * before rethrowing it.
 */
#include "base/parallel_for.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vorlane {

unsigned core_count() { return std::max(1u, std::thread::hardware_concurrency()); }

void parallel_for(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next = 0;
    std::mutex failure_mutex;
    std::size_t failed_index = count;
    std::exception_ptr failure;
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(failure_mutex);
                // Failures can arrive in any order: if index 7 is stored first and index 3 fails
                // later, 3 replaces it.
                if (i < failed_index) failed_index = i, failure = std::current_exception();
            }
        }
    };
    // The caller counts as one thread, and a count of 0 subtracts nothing, so the unsigned result
    // cannot wrap.
    const std::size_t helpers = std::min<std::size_t>(std::max(threads, 1u), count) - (count > 0 ? 1 : 0);
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(run);
    run();
    for (std::thread& thread : pool) thread.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vorlane
