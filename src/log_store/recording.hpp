#pragma once
// Recording a step's result for one image: its markers, property file and event.

#include <string>
#include <string_view>

#include "base/json_format.hpp"
#include "log_store/log_root.hpp"

namespace vorlane {

// Records a step's result for one image in its log root and sends the matching event. An empty
// description turns the status into a failure. With `property_file_saved` the caller has already saved
// the description as the property file (before writing it into the image), so it is not written again.
void create_and_log_process(const std::string& image, const std::string& process, ProcessStatus status,
                            const Json& vorlane_description = Json::object(), bool verbose = false,
                            bool property_file_saved = false);
// Whether a result is recorded as a success: a success with a description.
bool records_success(ProcessStatus status, const Json& vorlane_description);
// create_and_log_process in two parts, for writers that record many images at once and must still report
// them in order: the files, then the message and the event.
struct RecordedResult {
    bool success = false;             // a success with a description
    bool removed_properties = false;  // a failure removed the property file of an earlier run
};
// A failure keeps `failure_reason` (FAILURE_REASON_*) as the text of its failed marker.
RecordedResult record_process_files(const std::string& image, const std::string& process, ProcessStatus status,
                                    const Json& vorlane_description, bool property_file_saved,
                                    std::string_view failure_reason = {});
void report_process_result(const std::string& image, const std::string& process, const RecordedResult& result,
                           const Json& vorlane_description, bool verbose);
// Flags the image as a duplicate: the duplicate marker and the process's success marker with its
// history copy, and no property file or event. A failure of an earlier run is removed.
void record_duplicate(const std::string& image, const std::string& process);
// Removes the duplicate marker of an image that is judged again.
void clear_duplicate(const std::string& image);
// Removes the property file of a process, so that a later failure or skip leaves none behind.
void remove_property_file(const std::string& image, std::string_view process);

}  // namespace vorlane
