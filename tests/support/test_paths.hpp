#pragma once

#include <string>

namespace vorlane::test {

// Where the built programs and the checked-in test data are. Only test_paths.cpp knows the build's
// paths, so the other test files compile the same in every checkout.
const std::string& tools_binary();      // the vorlane_tools program under test
const std::string& devserver_binary();  // the local stand-in service
const std::string& test_data_dir();     // tests/data
const std::string& source_dir();        // the top of the source tree

// The sample folders of tests/data that several test files read, each ending in a slash.
inline const std::string EXIF_DATA = test_data_dir() + "/exif/";
inline const std::string GPS_DATA = test_data_dir() + "/gps/";
inline const std::string VIDEO_DATA = test_data_dir() + "/video/";

}  // namespace vorlane::test
