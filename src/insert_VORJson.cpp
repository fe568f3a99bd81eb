#include "insert_VORJson.hpp"

#include "error.hpp"

namespace vorlane {

void insert_VORJson(const InsertVORJsonArgs&) { throw NotBuilt("insert_VORJson"); }

}  // namespace vorlane
