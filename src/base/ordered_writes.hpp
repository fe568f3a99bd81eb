#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "base/file_io.hpp"

namespace vorlane {

// The first file of write_in_order that could not be put in place.
struct WriteFailure {
    std::size_t item = 0;
    std::string error;
};

// Writes a new file for each of `count` items with the output and the files of the loop
// `for (i...) { stage(i); then(i); put the file in place; }` on one thread, but with the files staged on
// every core and made durable in batches (durable_batch_size) with one flush for each batch.
// `stage(i)` runs on any thread and returns item i's file, left staged, or nothing to write; what it says
// is held and said in the item's turn, once the files of the items before it are in place. `then(i, file)`
// runs on the calling thread in order, after stage(i), before item i's file is put in place; it may stage
// the file itself (one that needs something done first that must not be done ahead of the items before).
// The first item whose stage(i) or then(i) throws, or whose file cannot be put in place, ends the loop:
// the files before it are in place, what the items up to it said is said, no later item's file is put in
// place (their temporary files are removed), and the exception is thrown again here, or the file that
// could not be put in place is returned.
std::optional<WriteFailure> write_in_order(
    std::size_t count, const std::function<std::optional<StagedFile>(std::size_t)>& stage,
    const std::function<void(std::size_t, std::optional<StagedFile>&)>& then = nullptr);

}  // namespace vorlane
