/*
 * Finds the names nearest to a mistyped word, ignoring letter case. closest_names starts with a
 * limit set by the word's length and lowers it whenever edit_distance finds a nearer candidate, so
 * it ends with the names tied at the smallest distance, in list order. An empty result means that
 * no other name was within the limit.
 */
#include "base/spelling.hpp"

#include <algorithm>
#include <cctype>

namespace vorlane {
namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF.
char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::size_t slip_limit(std::size_t length) { return length <= 5 ? 1 : length <= 11 ? 2 : 3; }

}  // namespace

std::size_t edit_distance(std::string_view a, std::string_view b) {
    // Three rows of the table of distances between the prefixes of a and b: the swap looks two back.
    const std::size_t width = b.size() + 1;
    std::vector<std::size_t> before(width), previous(width), current(width);
    for (std::size_t j = 0; j < width; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j < width; ++j) {
            const bool same = folded(a[i - 1]) == folded(b[j - 1]);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            // Two neighbouring letters swapped cost one edit: "teh" is 1 away from "the", not 2.
            if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // After both swaps previous holds the row just filled, and current holds the oldest one,
        // ready to be overwritten.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::vector<std::string> closest_names(std::string_view word, const std::vector<std::string>& candidates) {
    std::size_t best = slip_limit(word.size());
    std::vector<std::string> closest;
    for (const std::string& candidate : candidates) {
        if (candidate == word) continue;
        const std::size_t distance = edit_distance(word, candidate);
        if (distance > best) continue;
        if (distance < best) closest.clear();
        best = distance;
        if (std::find(closest.begin(), closest.end(), candidate) == closest.end()) closest.push_back(candidate);
    }
    return closest;
}

}  // namespace vorlane
