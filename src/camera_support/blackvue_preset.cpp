#include "camera_support/blackvue_preset.hpp"

#include "base/error.hpp"

namespace vorlane {

OptionRecord apply_camera_specific_config(const OptionRecord&) { throw NotBuilt("apply_camera_specific_config"); }

}  // namespace vorlane
