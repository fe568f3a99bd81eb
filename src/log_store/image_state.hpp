#pragma once
// What the markers of one image say about it, each test on the image's full path.

#include <string>
#include <string_view>

#include "log_store/log_root.hpp"

namespace vorlane {

bool process_status(const std::string& file_path, const std::string& process, ProcessStatus status);
// The reason recorded with the process's failure, or empty.
std::string failure_reason(const std::string& file_path, std::string_view process);
bool is_duplicate(const std::string& file_path);
bool preform_process(const std::string& file_path, const std::string& process, bool rerun);
bool preform_upload(const std::string& file_path);
bool failed_upload(const std::string& file_path);
bool success_upload(const std::string& file_path);
bool success_only_manual_upload(const std::string& file_path);
bool preform_finalize(const std::string& file_path);

}  // namespace vorlane
