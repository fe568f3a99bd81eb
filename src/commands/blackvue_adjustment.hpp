#pragma once

#include "base/option_record.hpp"

namespace vorlane {

// Run by the batch commands before their first step: a BlackVue geotag source without a device make
// sets the make "Blackvue", and a BlackVue make (in any case) sets duplicate_angle to 360, so that
// duplicates among dash-camera frames are judged by distance alone.
void apply_blackvue_adjustment(OptionRecord& args);

}  // namespace vorlane
