#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// The number of one-letter insertions, deletions, replacements and swaps of two neighbouring letters
// that turn one text into the other, letters compared without regard to ASCII case.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The candidates a misspelt word most likely stands for, in the candidates' order: those at the
// smallest edit distance, when that distance is small enough for a slip of the keyboard (one edit up
// to five letters, two up to eleven, three beyond). Empty when none comes that close.
std::vector<std::string> closest_names(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace vorlane
