#include "steps/process_video.hpp"

#include "base/error.hpp"

namespace vorlane {

void sample_video(const SampleVideoArgs&) { throw NotBuilt("sample_video"); }

}  // namespace vorlane
