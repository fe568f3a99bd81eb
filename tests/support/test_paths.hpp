#pragma once

#include <string>

namespace vorlane::test {

// Where the built programs and the checked-in test data are. Only test_paths.cpp knows the build's
// paths, so the other test files compile the same in every checkout.
const std::string& tools_binary();      // the vorlane_tools program under test
const std::string& devserver_binary();  // the local stand-in service
const std::string& test_data_dir();     // tests/data
const std::string& source_dir();        // the top of the source tree

}  // namespace vorlane::test
