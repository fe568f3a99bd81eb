#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/number.hpp"
#include "base/option_record.hpp"
#include "service/edit_config.hpp"
#include "steps/insert_VORJson.hpp"
#include "steps/interpolation.hpp"
#include "steps/post_process.hpp"
#include "steps/process_csv.hpp"
#include "steps/process_geotag_properties.hpp"
#include "steps/process_import_meta_properties.hpp"
#include "steps/process_sequence_properties.hpp"
#include "steps/process_upload_params.hpp"
#include "steps/process_user_properties.hpp"
#include "steps/process_video.hpp"
#include "upload/upload.hpp"

namespace vorlane {

// Copies the record's entry `name` into `member` (a null entry included, into an optional member); keeps
// the member as it is when the record has no such entry. Throws std::logic_error when the entry's kind
// does not fit the member (a whole number fits a real-number member).
void take(const OptionRecord& record, const std::string& name, bool& member);
void take(const OptionRecord& record, const std::string& name, std::string& member);
void take(const OptionRecord& record, const std::string& name, std::int64_t& member);
void take(const OptionRecord& record, const std::string& name, double& member);
void take(const OptionRecord& record, const std::string& name, Number& member);
void take(const OptionRecord& record, const std::string& name, std::optional<std::string>& member);
void take(const OptionRecord& record, const std::string& name, std::optional<std::int64_t>& member);

// Each step's arguments: the entries of the record named as the step's parameters.
ProcessUserPropertiesArgs user_properties_args(const OptionRecord& record);
ProcessImportMetaPropertiesArgs import_meta_properties_args(const OptionRecord& record);
ProcessGeotagPropertiesArgs geotag_properties_args(const OptionRecord& record);
ProcessSequencePropertiesArgs sequence_properties_args(const OptionRecord& record);
ProcessUploadParamsArgs upload_params_args(const OptionRecord& record);
InsertVORJsonArgs insert_VORJson_args(const OptionRecord& record);
PostProcessArgs post_process_args(const OptionRecord& record);
UploadArgs upload_args(const OptionRecord& record);
SampleVideoArgs sample_video_args(const OptionRecord& record);
ProcessCsvArgs process_csv_args(const OptionRecord& record);
InterpolationArgs interpolation_args(const OptionRecord& record);
EditConfigArgs edit_config_args(const OptionRecord& record);

}  // namespace vorlane
