#pragma once

#include <string>

#include "base/option_record.hpp"

namespace vorlane {

class ArgumentParser;

// Help of --keep_original in exif_insert and the four batch commands.
inline constexpr const char* KEEP_ORIGINAL_IMAGES_HELP =
    "Do not overwrite original images, instead save the processed images in a new directory called "
    "\"processed_images\" located in .vorlane in the import_path.";

// Option groups that several subcommands register.
void add_rerun_argument(ArgumentParser& parser);
void add_skip_subfolders_argument(ArgumentParser& parser);
void add_user_name_argument(ArgumentParser& parser);  // the required form
void add_organization_arguments(ArgumentParser& parser);
void add_master_upload_argument(ArgumentParser& parser);
void add_import_meta_arguments(ArgumentParser& parser);
void add_geotag_arguments(ArgumentParser& parser);
void add_offset_angle_argument(ArgumentParser& parser);
// `duplicate_angle` is a whole 5 in the batch commands and 5.0 in extract_sequence_data.
void add_sequence_arguments(ArgumentParser& parser, const OptionValue& duplicate_angle);
void add_exif_insert_arguments(ArgumentParser& parser);
void add_keep_original_argument(ArgumentParser& parser, const std::string& help);
void add_post_process_arguments(ArgumentParser& parser);
void add_split_import_path_argument(ArgumentParser& parser, const std::string& help);
void add_upload_tuning_arguments(ArgumentParser& parser);
void add_dry_run_argument(ArgumentParser& parser);
void add_video_arguments(ArgumentParser& parser, bool video_import_path_required);
// Delimiter, time format and header row of the CSV files of interpolate and process_csv.
void add_csv_format_arguments(ArgumentParser& parser, const std::string& time_format);

// The options of process, process_and_upload, video_process and video_process_and_upload.
void add_batch_basic_arguments(ArgumentParser& parser);
void add_batch_advanced_arguments(ArgumentParser& parser);

}  // namespace vorlane
