#pragma once

#include <string>

namespace vorlane::test {

// Sends standard output (std::cout and the C streams alike) to a temporary file until captured_stdout()
// is called. Captures of one stream do not nest.
void capture_stdout();
// Ends the capture and returns what was printed meanwhile.
std::string captured_stdout();

// The same for standard error.
void capture_stderr();
std::string captured_stderr();

}  // namespace vorlane::test
