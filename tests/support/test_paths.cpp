/*
 * Turns the path macros set by the build into strings, each built on the first call, so that
 * globals in other files can use them while they are being initialised.
 */
#include "support/test_paths.hpp"

namespace vorlane::test {

const std::string& tools_binary() {
    static const std::string path = VORLANE_TOOLS_BINARY;
    return path;
}

const std::string& devserver_binary() {
    static const std::string path = VORLANE_DEVSERVER_BINARY;
    return path;
}

const std::string& test_data_dir() {
    static const std::string path = VORLANE_TEST_DATA;
    return path;
}

const std::string& source_dir() {
    static const std::string path = VORLANE_SOURCE_DIR;
    return path;
}

}  // namespace vorlane::test
