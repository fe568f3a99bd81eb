#include "interpolation.hpp"

#include "error.hpp"

namespace vorlane {

void interpolation(const InterpolationArgs&) { throw NotBuilt("interpolation"); }

}  // namespace vorlane
