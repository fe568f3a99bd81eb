/*
 * Carries the options of the upload parameter step in one struct, with texts unset and switches
 * off until a caller sets them.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorlane {

struct ProcessUploadParamsArgs {
    std::optional<std::string> import_path;
    std::optional<std::string> user_name;
    bool master_upload = false;
    bool verbose = false;
    bool rerun = false;
    bool skip_subfolders = false;
    std::optional<std::string> video_import_path;
};

void process_upload_params(const ProcessUploadParamsArgs& args);

}  // namespace vorlane
