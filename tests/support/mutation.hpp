#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_entries.hpp"

namespace vorlane::test {

// Runs a fuzz entry point on every file of `corpus_dir` (name order), then on `rounds` mutations of
// them: bits flipped, bytes and 16/32-bit fields set to boundary values, ranges deleted, repeated or
// inserted, truncations and splices of two inputs. The mutations come from a generator seeded with
// `seed`, so a failing run repeats exactly. With VORLANE_MUTATION_SAVE=<file> in the environment each
// input is written to that file before it runs, so after a crash the file holds the input that caused
// it. Returns the number of inputs run.
std::size_t run_seeded_mutations(const std::string& corpus_dir, fuzz::Entry entry, std::size_t rounds,
                                 std::uint32_t seed);

}  // namespace vorlane::test
