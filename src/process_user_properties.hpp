/*
 * Carries the user step's options in one struct, with texts unset and switches off until set.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorlane {

struct ProcessUserPropertiesArgs {
    std::optional<std::string> import_path;
    std::optional<std::string> user_name;
    std::optional<std::string> organization_username;
    std::optional<std::string> organization_key;
    // The underscore is needed because the bare word is a C++ keyword.
    bool private_ = false;  // the `private` option
    bool master_upload = false;
    bool verbose = false;
    bool rerun = false;
    bool skip_subfolders = false;
    std::optional<std::string> video_import_path;
};

void process_user_properties(const ProcessUserPropertiesArgs& args);

}  // namespace vorlane
