/*
 * Feeds an entry point the corpus files as they are, then random variations of them.
 * run_seeded_mutations loads the files into memory, and a Mutator borrows that list, copies one
 * input per round and puts the copy through one to four small edits. The random choices go through
 * below() and share one generator, so adding, removing or reordering a draw changes what a given
 * seed produces from there on.
 */
#include "support/mutation.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace vorlane::test {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Values at which length and offset checks tend to go wrong.
constexpr std::array<std::uint32_t, 10> BOUNDARY_VALUES = {0,    1,      2,      0x7F,       0x80,
                                                           0xFF, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF};

class Mutator {
public:
    Mutator(const std::vector<Bytes>& corpus, std::uint32_t seed) : corpus_(corpus), random_(seed) {}

    Bytes next() {
        // Edits a copy, so the corpus stays as it was read. With an empty corpus the buffer starts
        // empty, and inserting random bytes is then the one edit that can fill it.
        Bytes data = corpus_.empty() ? Bytes{} : corpus_[below(corpus_.size())];
        const std::size_t steps = 1 + below(4);
        for (std::size_t i = 0; i < steps; ++i) mutate(data);
        return data;
    }

private:
    // Uniform over 0 to bound - 1. A bound of 0 also gives 0, so callers that use the result as an
    // index must rule out an empty container first.
    std::size_t below(std::size_t bound) {
        return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
    }

    void write_field(Bytes& data, std::uint32_t value, std::size_t width) {
        if (data.size() < width) return;
        // The + 1 lets the field end on the last byte: 5 bytes of data and a width of 4 leave the
        // offsets 0 and 1. The size check above keeps the subtraction from wrapping.
        const std::size_t at = below(data.size() - width + 1);
        const bool big_endian = below(2) == 0;
        for (std::size_t i = 0; i < width; ++i) {
            // For 0x7FFF in two bytes, big-endian shifts by 8 then 0 and writes 7F FF;
            // little-endian writes FF 7F. A value wider than the field keeps its low bytes, so
            // 0x7FFFFFFF becomes FF FF.
            const std::size_t shift = 8 * (big_endian ? width - 1 - i : i);
            data[at + i] = static_cast<std::uint8_t>(value >> shift);
        }
    }

    void mutate(Bytes& data) {
        switch (below(8)) {
            case 0:  // flip one bit
                if (!data.empty()) data[below(data.size())] ^= static_cast<std::uint8_t>(1u << below(8));
                break;
            case 1:  // one byte to a boundary value
                // The first six values, 0 to 0xFF, are the ones that fit in a byte.
                if (!data.empty()) data[below(data.size())] = static_cast<std::uint8_t>(BOUNDARY_VALUES[below(6)]);
                break;
            case 2:  // a 16- or 32-bit field to a boundary value, either byte order
                write_field(data, BOUNDARY_VALUES[below(BOUNDARY_VALUES.size())], below(2) == 0 ? 2 : 4);
                break;
            case 3: {  // delete a range
                if (data.empty()) break;
                const std::size_t at = below(data.size());
                // The range stays inside the data: with 10 bytes and a start of 7 the length is 1
                // to 3. It is at most 64 bytes.
                const std::size_t length = 1 + below(std::min<std::size_t>(data.size() - at, 64));
                data.erase(data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(at + length));
                break;
            }
            case 4: {  // repeat a range somewhere else
                if (data.empty()) break;
                const std::size_t from = below(data.size());
                const std::size_t length = 1 + below(std::min<std::size_t>(data.size() - from, 64));
                // Copied out first, because insert must not be given iterators into the vector it
                // is growing.
                const Bytes range(data.begin() + static_cast<std::ptrdiff_t>(from),
                                  data.begin() + static_cast<std::ptrdiff_t>(from + length));
                data.insert(data.begin() + static_cast<std::ptrdiff_t>(below(data.size() + 1)), range.begin(),
                            range.end());
                break;
            }
            case 5: {  // insert random bytes
                Bytes extra(1 + below(16));
                for (std::uint8_t& byte : extra) byte = static_cast<std::uint8_t>(below(256));
                data.insert(data.begin() + static_cast<std::ptrdiff_t>(below(data.size() + 1)), extra.begin(),
                            extra.end());
                break;
            }
            case 6:  // truncate
                // The new size is below the old one, so at least one byte goes and the result may
                // be empty.
                if (!data.empty()) data.resize(below(data.size()));
                break;
            default: {  // the start of this input with the end of another
                if (corpus_.empty()) break;
                const Bytes& other = corpus_[below(corpus_.size())];
                // Both cuts may fall at either end, so each half can be empty or whole.
                data.resize(below(data.size() + 1));
                const std::size_t from = below(other.size() + 1);
                data.insert(data.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
                break;
            }
        }
    }

    // Borrowed, so the list must outlive the Mutator.
    const std::vector<Bytes>& corpus_;
    std::mt19937 random_;
};

}  // namespace

std::size_t run_seeded_mutations(const std::string& corpus_dir, fuzz::Entry entry, std::size_t rounds,
                                 std::uint32_t seed) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(corpus_dir, error))
        if (item.is_regular_file()) files.push_back(item.path());
    // Directory order is unspecified; sorting ties each corpus index the generator draws to the
    // same file on every run.
    std::sort(files.begin(), files.end());
    std::vector<Bytes> corpus;
    for (const fs::path& file : files) corpus.push_back(read_bytes(file));

    const char* save_to = std::getenv("VORLANE_MUTATION_SAVE");
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before the entry point runs and could crash.
    const auto run = [&](const Bytes& input) {
        if (save_to && *save_to) {
            std::ofstream(save_to, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        }
        entry(input);
    };

    for (const Bytes& input : corpus) run(input);
    Mutator mutator(corpus, seed);
    for (std::size_t i = 0; i < rounds; ++i) run(mutator.next());
    return corpus.size() + rounds;
}

}  // namespace vorlane::test
