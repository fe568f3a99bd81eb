#include "post_process.hpp"

#include "error.hpp"

namespace vorlane {

void post_process(const PostProcessArgs&) { throw NotBuilt("post_process"); }

}  // namespace vorlane
