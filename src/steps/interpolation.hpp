#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/number.hpp"

namespace vorlane {

struct InterpolationArgs {
    std::optional<std::string> data;
    std::optional<std::string> file_in_path;
    std::string file_format = "csv";
    std::int64_t time_column = 0;
    std::string delimiter = ",";
    bool time_utc = false;
    std::string time_format = "%Y-%m-%dT%H:%M:%SZ";
    bool header = false;
    bool keep_original = false;
    std::optional<std::string> import_path;
    Number max_time_delta = 1.0;  // seconds
    bool verbose = false;
};

void interpolation(const InterpolationArgs& args);

}  // namespace vorlane
