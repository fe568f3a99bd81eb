#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlane::test {

// The lines a terminal of unlimited height shows after receiving `raw`: carriage return, line feed and
// the control sequences the program uses (cursor up "ESC[nA", erase to the end of the line "ESC[K" and
// of the screen "ESC[J") are carried out; any other sequence throws.
std::vector<std::string> terminal_screen(std::string_view raw);

}  // namespace vorlane::test
