/*
 * Converts the option record of a command line into the typed argument structs of the processing
 * steps. Each struct starts with its own defaults, and a take call per field overwrites those for
 * which the record has an entry. The overloads of take choose, by the type of the field, one of
 * three templates that check the kind of the entry. One record can feed several steps, since each
 * function picks out just the names it knows.
 */
#include "commands/step_args.hpp"

#include <stdexcept>
#include <type_traits>

namespace vorlane {
namespace {

// Returns null for a missing name, which the callers treat as "keep the default". The pointer
// leads into the record, so it is good only while the record lives unchanged.
const OptionValue* entry(const OptionRecord& record, const std::string& name) {
    const auto it = record.find(name);
    return it == record.end() ? nullptr : &it->second;
}

[[noreturn]] void does_not_fit(const std::string& name, const OptionValue& value) {
    // Indexed by the position of the held alternative, so the texts must stay in the order of
    // OptionValue's alternatives. A value whose index is 2 is reported as "a whole number".
    static const char* const KINDS[] = {"null", "a truth value", "a whole number", "a real number", "a text"};
    throw std::logic_error("option " + name + " holds " + KINDS[value.index()] +
                           ", which does not fit the step parameter of that name");
}

// Accepts only an entry of exactly the member's type. A null entry does not fit either, because
// these members have no way to be absent.
template <class T>
void take_exact(const OptionRecord& record, const std::string& name, T& member) {
    const OptionValue* value = entry(record, name);
    if (value == nullptr) return;
    // get_if compares the kind and converts nothing, so a truth value is not taken as the number 0
    // or 1.
    const T* held = std::get_if<T>(value);
    if (held == nullptr) does_not_fit(name, *value);
    member = *held;
}

// Tells apart three cases: a missing entry keeps the member's default, a null entry empties the
// member, and a value of type T replaces it. A default other than empty is therefore lost when the
// record holds null.
template <class T>
void take_optional(const OptionRecord& record, const std::string& name, std::optional<T>& member) {
    const OptionValue* value = entry(record, name);
    if (value == nullptr) return;
    if (std::holds_alternative<std::monostate>(*value)) {
        member.reset();
    } else if (const T* held = std::get_if<T>(value)) {
        member = *held;
    } else {
        does_not_fit(name, *value);
    }
}

// A real-number parameter takes a whole number too; a Number keeps it whole.
template <class T>
void take_number(const OptionRecord& record, const std::string& name, T& member) {
    const OptionValue* value = entry(record, name);
    if (value == nullptr) return;
    // The kinds are tried one after the other, and what is neither a real nor a whole number, null
    // included, ends in the exception.
    if (const auto* real = std::get_if<double>(value)) {
        member = *real;
    } else if (const auto* whole = std::get_if<std::int64_t>(value)) {
        // The branch is chosen at compile time for the type of the member. An entry of 2 becomes
        // 2.0 in a double, while a Number receives the whole number 2.
        if constexpr (std::is_same_v<T, double>) {
            member = static_cast<double>(*whole);
        } else {
            member = *whole;
        }
    } else {
        does_not_fit(name, *value);
    }
}

// `user_key` of authenticate is the truth value false when not given; the step sees it absent.
void take_text_or_false(const OptionRecord& record, const std::string& name, std::optional<std::string>& member) {
    const OptionValue* value = entry(record, name);
    // Variants are equal only if both kind and content match, so this catches false and nothing
    // else. The value true goes on to take and throws there, as does a number.
    if (value != nullptr && *value == OptionValue{false}) {
        member.reset();
        return;
    }
    // Missing entries, null and texts follow the ordinary rule for optional members.
    take(record, name, member);
}

}  // namespace

// The references to the members permit no conversion, so a field whose type has no overload fails
// to compile. Changing the type of a field in a step's struct also changes which entries it
// accepts.
void take(const OptionRecord& record, const std::string& name, bool& member) { take_exact(record, name, member); }

void take(const OptionRecord& record, const std::string& name, std::string& member) {
    take_exact(record, name, member);
}

// A real number is refused even when it has no fraction: 3.0 throws, 3 is taken.
void take(const OptionRecord& record, const std::string& name, std::int64_t& member) {
    take_exact(record, name, member);
}

// Whole numbers beyond 2^53 may be rounded here, as a double cannot hold all of them.
void take(const OptionRecord& record, const std::string& name, double& member) {
    take_number(record, name, member);
}

void take(const OptionRecord& record, const std::string& name, Number& member) {
    take_number(record, name, member);
}

// For this type a null entry is a legal value and leaves the member empty, where a plain string
// member would throw.
void take(const OptionRecord& record, const std::string& name, std::optional<std::string>& member) {
    take_optional(record, name, member);
}

void take(const OptionRecord& record, const std::string& name, std::optional<std::int64_t>& member) {
    take_optional(record, name, member);
}

// The names are matched as plain text against the record. A name that the record lacks raises no
// error and leaves the default, so a renamed option has to be renamed here as well.
ProcessUserPropertiesArgs user_properties_args(const OptionRecord& record) {
    ProcessUserPropertiesArgs args;
    take(record, "import_path", args.import_path);
    take(record, "user_name", args.user_name);
    take(record, "organization_username", args.organization_username);
    take(record, "organization_key", args.organization_key);
    // The field has a trailing underscore because private is a C++ keyword; the record uses the
    // plain name.
    take(record, "private", args.private_);
    take(record, "master_upload", args.master_upload);
    take(record, "verbose", args.verbose);
    take(record, "rerun", args.rerun);
    take(record, "skip_subfolders", args.skip_subfolders);
    take(record, "video_import_path", args.video_import_path);
    return args;
}

// The names follow the spelling of the options, capitals included, as in GPS_accuracy. The lookup
// makes no allowance for a difference in case unless the record's own ordering does.
ProcessImportMetaPropertiesArgs import_meta_properties_args(const OptionRecord& record) {
    ProcessImportMetaPropertiesArgs args;
    take(record, "import_path", args.import_path);
    take(record, "orientation", args.orientation);
    take(record, "device_make", args.device_make);
    take(record, "device_model", args.device_model);
    take(record, "GPS_accuracy", args.GPS_accuracy);
    take(record, "add_file_name", args.add_file_name);
    take(record, "add_import_date", args.add_import_date);
    take(record, "verbose", args.verbose);
    take(record, "rerun", args.rerun);
    take(record, "skip_subfolders", args.skip_subfolders);
    take(record, "video_import_path", args.video_import_path);
    take(record, "custom_meta_data", args.custom_meta_data);
    take(record, "camera_uuid", args.camera_uuid);
    take(record, "windows_path", args.windows_path);
    take(record, "exclude_import_path", args.exclude_import_path);
    take(record, "exclude_path", args.exclude_path);
    return args;
}

ProcessGeotagPropertiesArgs geotag_properties_args(const OptionRecord& record) {
    ProcessGeotagPropertiesArgs args;
    take(record, "import_path", args.import_path);
    take(record, "geotag_source", args.geotag_source);
    take(record, "geotag_source_path", args.geotag_source_path);
    take(record, "offset_time", args.offset_time);
    // The same entry is read again by sequence_properties_args, so one option reaches both steps.
    take(record, "offset_angle", args.offset_angle);
    take(record, "local_time", args.local_time);
    take(record, "sub_second_interval", args.sub_second_interval);
    take(record, "use_gps_start_time", args.use_gps_start_time);
    take(record, "verbose", args.verbose);
    take(record, "rerun", args.rerun);
    take(record, "skip_subfolders", args.skip_subfolders);
    take(record, "video_import_path", args.video_import_path);
    return args;
}

// Takes its own copy of offset_angle next to the distance, time and duplicate settings,
// independently of what the geotag step did with it.
ProcessSequencePropertiesArgs sequence_properties_args(const OptionRecord& record) {
    ProcessSequencePropertiesArgs args;
    take(record, "import_path", args.import_path);
    take(record, "cutoff_distance", args.cutoff_distance);
    take(record, "cutoff_time", args.cutoff_time);
    take(record, "interpolate_directions", args.interpolate_directions);
    take(record, "keep_duplicates", args.keep_duplicates);
    take(record, "duplicate_distance", args.duplicate_distance);
    take(record, "duplicate_angle", args.duplicate_angle);
    take(record, "offset_angle", args.offset_angle);
    take(record, "verbose", args.verbose);
    take(record, "rerun", args.rerun);
    take(record, "skip_subfolders", args.skip_subfolders);
    take(record, "video_import_path", args.video_import_path);
    return args;
}

// Reads user_name and master_upload from the same entries as user_properties_args, so both steps
// see the same values.
ProcessUploadParamsArgs upload_params_args(const OptionRecord& record) {
    ProcessUploadParamsArgs args;
    take(record, "import_path", args.import_path);
    take(record, "user_name", args.user_name);
    take(record, "master_upload", args.master_upload);
    take(record, "verbose", args.verbose);
    take(record, "rerun", args.rerun);
    take(record, "skip_subfolders", args.skip_subfolders);
    take(record, "video_import_path", args.video_import_path);
    return args;
}

// The four narrower overwrite switches and overwrite_all_EXIF_tags are copied side by side;
// nothing here derives one from another.
InsertVORJsonArgs insert_VORJson_args(const OptionRecord& record) {
    InsertVORJsonArgs args;
    take(record, "import_path", args.import_path);
    take(record, "master_upload", args.master_upload);
    take(record, "verbose", args.verbose);
    take(record, "rerun", args.rerun);
    take(record, "skip_subfolders", args.skip_subfolders);
    take(record, "skip_EXIF_insert", args.skip_EXIF_insert);
    take(record, "keep_original", args.keep_original);
    take(record, "video_import_path", args.video_import_path);
    take(record, "overwrite_all_EXIF_tags", args.overwrite_all_EXIF_tags);
    take(record, "overwrite_EXIF_time_tag", args.overwrite_EXIF_time_tag);
    take(record, "overwrite_EXIF_gps_tag", args.overwrite_EXIF_gps_tag);
    take(record, "overwrite_EXIF_direction_tag", args.overwrite_EXIF_direction_tag);
    take(record, "overwrite_EXIF_orientation_tag", args.overwrite_EXIF_orientation_tag);
    return args;
}

// Commands that upload or process call this on the same record as their main step, so the
// post-processing options need no record of their own.
PostProcessArgs post_process_args(const OptionRecord& record) {
    PostProcessArgs args;
    take(record, "import_path", args.import_path);
    take(record, "split_import_path", args.split_import_path);
    take(record, "video_import_path", args.video_import_path);
    take(record, "summarize", args.summarize);
    take(record, "move_all_images", args.move_all_images);
    take(record, "move_duplicates", args.move_duplicates);
    take(record, "move_uploaded", args.move_uploaded);
    take(record, "move_sequences", args.move_sequences);
    take(record, "save_as_json", args.save_as_json);
    take(record, "list_file_status", args.list_file_status);
    take(record, "push_images", args.push_images);
    take(record, "skip_subfolders", args.skip_subfolders);
    take(record, "verbose", args.verbose);
    take(record, "save_local_mapping", args.save_local_mapping);
    return args;
}

// Called inside the try block of upload_then_summary_on_stop, but a std::logic_error from an
// ill-fitting entry is not handled there unless RunStopped is related to it.
UploadArgs upload_args(const OptionRecord& record) {
    UploadArgs args;
    take(record, "import_path", args.import_path);
    take(record, "skip_subfolders", args.skip_subfolders);
    take(record, "number_threads", args.number_threads);
    take(record, "max_attempts", args.max_attempts);
    take(record, "video_import_path", args.video_import_path);
    take(record, "dry_run", args.dry_run);
    take(record, "verbose", args.verbose);
    return args;
}

// Both paths are copied as they stand, without choosing between them or filling one in from the
// other.
SampleVideoArgs sample_video_args(const OptionRecord& record) {
    SampleVideoArgs args;
    take(record, "video_import_path", args.video_import_path);
    take(record, "import_path", args.import_path);
    take(record, "video_sample_interval", args.video_sample_interval);
    take(record, "video_start_time", args.video_start_time);
    take(record, "video_duration_ratio", args.video_duration_ratio);
    take(record, "verbose", args.verbose);
    take(record, "skip_subfolders", args.skip_subfolders);
    return args;
}

// Column settings are only copied: nothing here checks that a column exists or that meta_columns,
// meta_names and meta_types agree in length.
ProcessCsvArgs process_csv_args(const OptionRecord& record) {
    ProcessCsvArgs args;
    take(record, "import_path", args.import_path);
    take(record, "csv_path", args.csv_path);
    take(record, "filename_column", args.filename_column);
    take(record, "timestamp_column", args.timestamp_column);
    take(record, "latitude_column", args.latitude_column);
    take(record, "longitude_column", args.longitude_column);
    take(record, "heading_column", args.heading_column);
    take(record, "altitude_column", args.altitude_column);
    take(record, "gps_week_column", args.gps_week_column);
    take(record, "time_format", args.time_format);
    take(record, "convert_gps_time", args.convert_gps_time);
    take(record, "convert_utc_time", args.convert_utc_time);
    take(record, "delimiter", args.delimiter);
    take(record, "header", args.header);
    take(record, "meta_columns", args.meta_columns);
    take(record, "meta_names", args.meta_names);
    take(record, "meta_types", args.meta_types);
    take(record, "verbose", args.verbose);
    take(record, "keep_original", args.keep_original);
    return args;
}

// Some names, such as delimiter, header and time_format, also occur in process_csv_args, but each
// command's record supplies its own values.
InterpolationArgs interpolation_args(const OptionRecord& record) {
    InterpolationArgs args;
    take(record, "data", args.data);
    take(record, "file_in_path", args.file_in_path);
    take(record, "file_format", args.file_format);
    take(record, "time_column", args.time_column);
    take(record, "delimiter", args.delimiter);
    take(record, "time_utc", args.time_utc);
    take(record, "time_format", args.time_format);
    take(record, "header", args.header);
    take(record, "keep_original", args.keep_original);
    take(record, "import_path", args.import_path);
    take(record, "max_time_delta", args.max_time_delta);
    take(record, "verbose", args.verbose);
    return args;
}

EditConfigArgs edit_config_args(const OptionRecord& record) {
    EditConfigArgs args;
    take(record, "config_file", args.config_file);
    take(record, "user_name", args.user_name);
    take(record, "user_email", args.user_email);
    take(record, "user_password", args.user_password);
    take(record, "jwt", args.jwt);
    take(record, "force_overwrite", args.force_overwrite);
    // The plain take would throw on the truth value false, since the member is an optional text.
    take_text_or_false(record, "user_key", args.user_key);
    take(record, "user_password_stdin", args.user_password_stdin);
    return args;
}

}  // namespace vorlane
