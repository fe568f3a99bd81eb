/*
 * Carries the sequence step's limits and switches in one struct, with distances in metres, times
 * in seconds and angles in degrees.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "number.hpp"

namespace vorlane {

struct ProcessSequencePropertiesArgs {
    std::optional<std::string> import_path;
    Number cutoff_distance = 600.0;  // metres
    Number cutoff_time = 60.0;       // seconds
    bool interpolate_directions = false;
    bool keep_duplicates = false;
    Number duplicate_distance = 0.1;  // metres
    // Starts from a whole number, where the other limits start from floating-point ones.
    Number duplicate_angle = 5;       // degrees
    Number offset_angle = 0.0;        // degrees
    bool verbose = false;
    bool rerun = false;
    bool skip_subfolders = false;
    std::optional<std::string> video_import_path;
};

void process_sequence_properties(const ProcessSequencePropertiesArgs& args);

}  // namespace vorlane
