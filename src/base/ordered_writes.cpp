/*
 * Stages files in parallel and puts them in place batch by batch, in index order. Each batch goes
 * through run_in_order, then the files of the items whose then returned are committed together and
 * any staged beyond them are discarded. What the items say stays in said until after the commit. A
 * commit error takes precedence over an exception caught in the same batch, because it belongs to
 * an earlier item.
 */
#include "base/ordered_writes.hpp"

#include <algorithm>
#include <exception>
#include <vector>

#include "base/console.hpp"
#include "base/ordered_executor.hpp"
#include "base/staged_files.hpp"

namespace vorlane {

std::optional<WriteFailure> write_in_order(
    std::size_t count, const std::function<std::optional<StagedFile>(std::size_t)>& stage,
    const std::function<void(std::size_t, std::optional<StagedFile>&)>& then) {
    const std::size_t batch_size = durable_batch_size();
    for (std::size_t begin = 0; begin < count; begin += batch_size) {
        const std::size_t size = std::min(batch_size, count - begin);
        std::vector<std::optional<StagedFile>> files(size);
        std::vector<Said> said(size);
        std::size_t accepted = 0;  // the items whose stage and then are over
        std::exception_ptr stopped;
        try {
            run_in_order(
                size,
                [&](std::size_t k) {
                    const SpeakTo into(&said[k]);
                    files[k] = stage(begin + k);
                },
                [&](std::size_t k) {
                    // Goes to the same holder as the item's stage output; said directly, it would
                    // come out before the batch is committed.
                    const SpeakTo into(&said[k]);
                    if (then) then(begin + k, files[k]);
                    ++accepted;
                });
        } catch (...) {
            stopped = std::current_exception();
        }

        std::vector<StagedFile> ready;
        // Maps a position in ready back to its item, since items without a file leave gaps: with
        // files from items 0 and 2, owner is {0, 2} and the second error belongs to item 2.
        std::vector<std::size_t> owner;
        for (std::size_t k = 0; k < size; ++k) {
            if (!files[k]) continue;
            if (k < accepted) {
                ready.push_back(*files[k]);
                owner.push_back(k);
            } else {
                discard_staged_file(*files[k]);  // staged ahead of an item that stopped the loop
            }
        }
        const std::vector<std::string> errors = commit_staged_files(ready, FolderFlush::Each, AfterFailure::stop);
        const auto failed =
            std::find_if(errors.begin(), errors.end(), [](const std::string& e) { return !e.empty(); });
        // The items up to the one that ends the loop, if one does, have their say.
        std::size_t said_up_to = stopped ? std::min(accepted, size - 1) : size - 1;
        if (failed != errors.end()) said_up_to = owner[static_cast<std::size_t>(failed - errors.begin())];
        for (std::size_t k = 0; k <= said_up_to; ++k) said[k].release();
        if (failed != errors.end()) return WriteFailure{begin + said_up_to, *failed};
        if (stopped) std::rethrow_exception(stopped);
    }
    return std::nullopt;
}

}  // namespace vorlane
