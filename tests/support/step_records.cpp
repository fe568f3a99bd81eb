/*
 * Provides fixed sample records and writes them to disk the way earlier processing steps would.
 * Each record becomes a JSON file named after its process, with an empty success marker beside it.
 * Tests can compare results with the same constants that were written.
 */
#include "support/step_records.hpp"

#include <filesystem>
#include <utility>

#include "base/file_io.hpp"
#include "log_store/processing.hpp"
#include "version.hpp"

namespace vorlane::test {

const Json USER = {{"VORSettingsUsername", "alice"}, {"VORSettingsUserKey", "k-alice"}};
const Json GEOTAG = {{"VORLatitude", 47.5},
                     {"VORLongitude", 8.25},
                     {"VORCaptureTime", "2021_03_04_10_11_12_000"},
                     {"VORAltitude", 408.5},
                     {"VORCompassHeading", {{"TrueHeading", 10.0}, {"MagneticHeading", 10.0}}}};
// Repeats the heading and capture time of GEOTAG with other values, 95.5 against 10.0 and 333
// against 000 milliseconds, so a merged result shows which record supplied them.
const Json SEQUENCE = {{"VORSequenceUUID", "5a0f7a52-8d3c-4a51-b1e2-0c6f7d1e9a10"},
                       {"VORCompassHeading", {{"TrueHeading", 95.5}, {"MagneticHeading", 95.5}}},
                       {"VORCaptureTime", "2021_03_04_10_11_12_333"}};
// The key and sequence_uuid must equal the UUID in SEQUENCE, and the user fields those in USER.
const Json UPLOAD_PARAMS = {{"key", "5a0f7a52-8d3c-4a51-b1e2-0c6f7d1e9a10"},
                            {"sequence_uuid", "5a0f7a52-8d3c-4a51-b1e2-0c6f7d1e9a10"},
                            {"user_key", "k-alice"},
                            {"user_name", "alice"},
                            {"organization_key", nullptr},
                            {"private", false}};
const Json IMPORT_META = {
    {"VOROrientation", 6},
    {"VORDeviceMake", "Cam"},
    {"VORDeviceModel", "X1"},
    {"VORMetaTags", {{"strings", {{{"key", "vorlane_tools_version"}, {"value", VERSION}}}}}}};

void write_records(const std::string& log_root) {
    std::filesystem::create_directories(log_root);
    for (const auto& [process, record] :
         {std::pair{USER_PROCESS, USER}, std::pair{GEOTAG_PROCESS, GEOTAG}, std::pair{SEQUENCE_PROCESS, SEQUENCE},
          std::pair{UPLOAD_PARAMS_PROCESS, UPLOAD_PARAMS}, std::pair{IMPORT_META_DATA_PROCESS, IMPORT_META}}) {
        // The record is saved before its marker, so a failure to save it leaves no marker claiming
        // success.
        save_json(record, log_root + "/" + process + ".json");
        create_empty_file(log_root + "/" + process + "_success");
    }
}

}  // namespace vorlane::test
