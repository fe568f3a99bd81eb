/*
 * Builds a JSON object whose two heading members hold the same value.
 */
#include "base/description_record.hpp"

namespace vorlane {

Json heading_record(double heading) {
    Json record = Json::object();
    record[TRUE_HEADING] = heading;
    record[MAGNETIC_HEADING] = heading;
    return record;
}

}  // namespace vorlane
