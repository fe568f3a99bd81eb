#include "steps/interpolation.hpp"

#include "base/error.hpp"

namespace vorlane {

void interpolation(const InterpolationArgs&) { throw NotBuilt("interpolation"); }

}  // namespace vorlane
