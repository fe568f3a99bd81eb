#pragma once

#include <optional>
#include <string>

#include "base/json_format.hpp"

namespace vorlane {

struct ProcessUploadParamsArgs {
    std::optional<std::string> import_path;
    std::optional<std::string> user_name;
    bool master_upload = false;  // accepted; it changes nothing
    bool verbose = false;
    bool rerun = false;
    bool skip_subfolders = false;
    std::optional<std::string> video_import_path;
};

void process_upload_params(const ProcessUploadParamsArgs& args);

// The upload parameters of one image from its user and sequence records, or nothing (after a warning)
// when the image has no sequence, no user key or no sequence identifier.
std::optional<Json> get_upload_param_properties(const std::string& log_root, const std::string& image,
                                                const std::string& user_name);

}  // namespace vorlane
