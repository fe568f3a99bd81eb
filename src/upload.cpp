#include "upload.hpp"

#include "error.hpp"

namespace vorlane {

void upload(const UploadArgs&) { throw NotBuilt("upload"); }

}  // namespace vorlane
