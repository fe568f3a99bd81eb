#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json_format.hpp"

namespace vorlane {

struct ProcessUserPropertiesArgs {
    std::optional<std::string> import_path;
    std::optional<std::string> user_name;
    std::optional<std::string> organization_username;
    std::optional<std::string> organization_key;
    bool private_ = false;  // the `private` option
    bool master_upload = false;
    bool verbose = false;
    bool rerun = false;
    bool skip_subfolders = false;
    std::optional<std::string> video_import_path;
};

// Records the same user record for every image that still needs it; signs the user in once and looks
// the organization up at most once.
void process_user_properties(const ProcessUserPropertiesArgs& args);

// The user's stored items (signing the user in when the store does not know them), with the
// organization members when an organization key is given; never the upload token.
Json get_user_properties(const std::string& user_name, const std::optional<std::string>& organization_key,
                         bool private_);

}  // namespace vorlane
