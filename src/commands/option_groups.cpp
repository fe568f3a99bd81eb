/*
 * Registers the options that subcommands share, so that a name, default and help text are written
 * in one place. Three small helpers build the definitions for switches, texts and real numbers;
 * the group functions use them or call add_option directly, and the two batch functions join
 * groups into a basic and an advanced set. The functions only add to the parser they are given.
 * Since add_option throws std::logic_error for a name already registered, a parser must not
 * receive the same group twice, whether directly or through a batch function.
 */
#include "commands/option_groups.hpp"

#include <cstdint>

#include "commands/arg_parser.hpp"

namespace vorlane {
namespace {

void add_switch(ArgumentParser& parser, const std::string& name, const std::string& help) {
    parser.add_option({.name = name, .kind = ValueKind::Switch, .help = help});
}

// No default is set, so an omitted text option is null in the record, which differs from an empty
// text the user typed.
void add_text(ArgumentParser& parser, const std::string& name, const std::string& help) {
    parser.add_option({.name = name, .kind = ValueKind::Text, .help = help});
}

// The default is an OptionValue and not a double, so a caller may pass an integer. It then stays
// an integer in the record when the option is omitted, and readers have to accept both number
// types.
void add_real(ArgumentParser& parser, const std::string& name, const OptionValue& default_value,
              const std::string& help) {
    parser.add_option({.name = name, .kind = ValueKind::RealNumber, .default_value = default_value, .help = help});
}

}  // namespace

void add_rerun_argument(ArgumentParser& parser) { add_switch(parser, "rerun", "rerun the processing"); }

void add_skip_subfolders_argument(ArgumentParser& parser) {
    add_switch(parser, "skip_subfolders",
               "Skip all subfolders and import only the images in the given directory path.");
}

void add_user_name_argument(ArgumentParser& parser) {
    // Required, so every command that adds this group refuses to start without a user name.
    parser.add_option({.name = "user_name", .required = true, .help = "user name"});
}

// The options are independent at this level: nothing here demands a name or key when private is
// given.
void add_organization_arguments(ArgumentParser& parser) {
    add_text(parser, "organization_username", "User name of the organization the images are uploaded for.");
    add_text(parser, "organization_key", "Key of the organization the images are uploaded for.");
    add_switch(parser, "private", "Upload to the organization's private repository.");
}

void add_master_upload_argument(ArgumentParser& parser) {
    add_switch(parser, "master_upload", "Master upload (accepted for compatibility; it changes nothing).");
}

void add_import_meta_arguments(ArgumentParser& parser) {
    add_text(parser, "device_make", "Camera make to record instead of the one in the image EXIF.");
    add_text(parser, "device_model", "Camera model to record instead of the one in the image EXIF.");
    add_switch(parser, "add_file_name", "Record the image file path in the image meta data.");
    add_switch(parser, "windows_path", "Record the file path with Windows separators (\\).");
    add_switch(parser, "exclude_import_path", "Leave the import path out of the recorded file path.");
    add_text(parser, "exclude_path", "Leave this path out of the recorded file path.");
    add_switch(parser, "add_import_date", "Record the date and time of the import in the image meta data.");
    // Only the four quarter turns pass: 90 is accepted, 45 is a parse error. Without a default, an
    // omitted orientation is null and can be told apart from an explicit 0.
    parser.add_option({.name = "orientation",
                       .kind = ValueKind::WholeNumber,
                       .choices = {std::int64_t{0}, std::int64_t{90}, std::int64_t{180}, std::int64_t{270}},
                       .help = "Orientation of the images in degrees."});
    // Registered as text, so the parser does not check that the value is a number.
    add_text(parser, "GPS_accuracy", "GPS accuracy in metres to record for every image.");
    add_text(parser, "camera_uuid", "Identifier of the camera to record for every image.");
    // Reaches the record as one unparsed string. The example in the help splits at the semicolon
    // into two entries, each with three parts separated by commas: name, type and value.
    add_text(parser, "custom_meta_data",
             "Add custom meta data to all images. Required format of input is a string, consisting of the "
             "meta data "
             "name, type and value, separated by a comma for each entry, where entries are separated by "
             "semicolon. "
             "Supported types are long, double, string, boolean, date. Example for two meta data entries "
             "\"random_name1,double,12.34;random_name2,long,1234\"");
}

void add_geotag_arguments(ArgumentParser& parser) {
    // apply_blackvue_adjustment compares the value with the exact text "blackvue_videos", so that
    // choice must be renamed in both places or not at all.
    parser.add_option({.name = "geotag_source",
                       .kind = ValueKind::Text,
                       .default_value = std::string("exif"),
                       .choices = {std::string("exif"), std::string("gpx"), std::string("gopro_videos"),
                                   std::string("nmea"), std::string("blackvue_videos")},
                       .help = "Source of capture time and position."});
    add_text(parser, "geotag_source_path", "Path of the GPS trace file, or of the folder of videos.");
    add_switch(parser, "local_time", "The camera clock was set to local time, not UTC.");
    add_real(parser, "sub_second_interval", 0.0,
             "Seconds between the shots of a series, to estimate sub-second times.");
    // With the camera at 12:00:05 when GPS says 12:00:00, the offset is 5 and the corrected time
    // is 12:00:00. A slow camera clock needs a negative value.
    add_real(parser, "offset_time", 0.0,
             "Camera clock minus GPS clock, in seconds: subtracted from the image capture times to match the GPS "
             "trace.");
    add_switch(parser, "use_gps_start_time", "Align the earliest image with the start of the GPS trace.");
}

// Kept out of both the geotag and the sequence group because each of those commands adds it on its
// own. Inside both groups, the name would be registered twice when the batch set joins them, and
// add_option would throw.
void add_offset_angle_argument(ArgumentParser& parser) {
    add_real(parser, "offset_angle", 0.0,
             "offset camera angle (90 for right facing, 180 for rear facing, -90 for left facing)");
}

// The caller supplies the default angle, as its number type differs between commands. A BlackVue
// make later replaces the angle with 360 in commands that run apply_blackvue_adjustment.
void add_sequence_arguments(ArgumentParser& parser, const OptionValue& duplicate_angle) {
    add_real(parser, "cutoff_distance", 600.0, "Distance in metres between images that starts a new sequence.");
    add_real(parser, "cutoff_time", 60.0, "Time in seconds between images that starts a new sequence.");
    add_switch(parser, "interpolate_directions", "Point every image towards the next image of its sequence.");
    add_switch(parser, "keep_duplicates", "Do not flag near-identical neighbouring images as duplicates.");
    add_real(parser, "duplicate_distance", 0.1, "Largest distance in metres between duplicates.");
    add_real(parser, "duplicate_angle", duplicate_angle,
             "Largest difference of direction in degrees between duplicates.");
}

// Each switch is recorded by itself; giving overwrite_all_EXIF_tags does not set the single
// overwrite switches in this code, so a reader has to look at both.
void add_exif_insert_arguments(ArgumentParser& parser) {
    add_switch(parser, "skip_EXIF_insert", "Do not write the image description into the image EXIF.");
    add_switch(parser, "overwrite_all_EXIF_tags", "Overwrite the time, GPS, direction and orientation EXIF tags.");
    add_switch(parser, "overwrite_EXIF_time_tag", "Overwrite the capture time EXIF tag with the processed time.");
    add_switch(parser, "overwrite_EXIF_gps_tag", "Overwrite the GPS EXIF tags with the processed position.");
    add_switch(parser, "overwrite_EXIF_direction_tag",
               "Overwrite the direction EXIF tag with the processed heading.");
    add_switch(parser, "overwrite_EXIF_orientation_tag", "Overwrite the orientation EXIF tag.");
}

// The help varies because the original is an image for some commands and a CSV file for
// interpolate; the option name stays the same.
void add_keep_original_argument(ArgumentParser& parser, const std::string& help) {
    add_switch(parser, "keep_original", help);
}

void add_post_process_arguments(ArgumentParser& parser) {
    add_switch(parser, "summarize", "Print a summary of the import.");
    // Registered beside the three single move switches without setting them here.
    add_switch(parser, "move_all_images", "Move duplicates, uploaded images and sequences into the split path.");
    add_switch(parser, "move_duplicates", "Move duplicate images into the split path.");
    add_switch(parser, "move_uploaded", "Move images into the split path by upload status.");
    add_switch(parser, "move_sequences", "Move images into the split path by sequence.");
    add_switch(parser, "save_as_json", "Save the summary or the file status list as JSON in the import path.");
    add_switch(parser, "list_file_status", "List the images by processing and upload status.");
    add_switch(parser, "push_images", "Mark manually uploaded images as finalized.");
    add_switch(parser, "save_local_mapping", "Save a CSV file mapping image identifiers to local paths.");
}

void add_split_import_path_argument(ArgumentParser& parser, const std::string& help) {
    add_text(parser, "split_import_path", help);
}

// Neither option has a default value: the 1 named in the help is not put in the record, which
// holds null when the option is omitted. Code that reads these has to supply the 1 itself.
void add_upload_tuning_arguments(ArgumentParser& parser) {
    parser.add_option({.name = "number_threads",
                       .kind = ValueKind::WholeNumber,
                       .help = "Number of sequences sent at once (default 1)."});
    parser.add_option(
        {.name = "max_attempts",
         .kind = ValueKind::WholeNumber,
         .help = "Attempts in all for each sequence when the connection or the service fails for a while "
                 "(default 1: no retry)."});
}

// This takes a value, unlike a switch. Any non-empty text counts as true, so "--dry_run false"
// also turns the dry run on; leaving the option out gives false.
void add_dry_run_argument(ArgumentParser& parser) {
    parser.add_option({.name = "dry_run",
                       .kind = ValueKind::TruthFromText,
                       .default_value = false,
                       .help = "Disable actual upload. Used for debugging only"});
}

// The caller decides whether the video path is mandatory, so one definition serves commands that
// need a video and those that can do without.
void add_video_arguments(ArgumentParser& parser, bool video_import_path_required) {
    parser.add_option({.name = "video_import_path",
                       .required = video_import_path_required,
                       .help = "Path of a video file or of a folder of videos."});
    // The integer 2 is deliberate in type: an omitted interval is an integer in the record, a
    // typed one is read as a real number.
    add_real(parser, "video_sample_interval", std::int64_t{2}, "Seconds between sampled frames.");
    add_real(parser, "video_duration_ratio", 1.0, "Ratio of video time to real time.");
    // Counted in milliseconds, not seconds: 1577836800000 stands for 2020-01-01 00:00:00 UTC.
    // Omitted, it is null and not 0, which would mean the epoch itself.
    parser.add_option({.name = "video_start_time",
                       .kind = ValueKind::WholeNumber,
                       .help = "Start time of the video in milliseconds since the Unix epoch (UTC)."});
}

// Only the time format's default depends on the caller; the delimiter starts as a comma
// everywhere.
void add_csv_format_arguments(ArgumentParser& parser, const std::string& time_format) {
    parser.add_option(
        {.name = "delimiter", .default_value = std::string(","), .help = "Field delimiter of the CSV file."});
    parser.add_option(
        {.name = "time_format", .default_value = time_format, .help = "Format of the times in the CSV file."});
    add_switch(parser, "header", "The CSV file starts with a header row.");
}

void add_batch_basic_arguments(ArgumentParser& parser) {
    add_rerun_argument(parser);
    add_skip_subfolders_argument(parser);
    add_user_name_argument(parser);
    add_organization_arguments(parser);
}

// A command using this set must not add any of these groups again, keep_original and
// split_import_path included, or registration throws.
void add_batch_advanced_arguments(ArgumentParser& parser) {
    add_master_upload_argument(parser);
    add_import_meta_arguments(parser);
    add_geotag_arguments(parser);
    add_offset_angle_argument(parser);
    // An integer default, so an omitted duplicate_angle is the integer 5 in the record.
    add_sequence_arguments(parser, std::int64_t{5});
    add_exif_insert_arguments(parser);
    add_keep_original_argument(parser, KEEP_ORIGINAL_IMAGES_HELP);
    add_post_process_arguments(parser);
    add_split_import_path_argument(parser,
                                   "If splitting the import path into duplicates, sequences, success and "
                                   "failed uploads, provide a path for the "
                                   "splits.");
}

}  // namespace vorlane
