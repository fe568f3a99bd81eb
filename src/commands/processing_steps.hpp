#pragma once

#include <cstddef>

#include "base/option_record.hpp"

namespace vorlane {

// The per-image steps of the batch commands, from the user properties to the insertion of the image
// description, then "Process done.". Returns the number of images whose EXIF could not be written.
std::size_t run_processing_steps(const OptionRecord& args);

// Ends the run with status 1 when images could not be written (the insertion step said how many), once
// the command has done the rest of its work for the other images.
void stop_if_images_unwritten(std::size_t unwritten);

}  // namespace vorlane
