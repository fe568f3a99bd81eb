/*
 * Builds one JSON record per image from its EXIF tags and the options of the run, and stores it
 * for the import step. The options are checked and converted first, so a bad one ends the run
 * before an image is read. After that, reading an image's EXIF data and finalizing its record are
 * two separate stages joined by one slot per image. Options are applied after the EXIF values and
 * therefore win over them. Unreadable EXIF data does not fail an image: its record then holds what
 * the options and the tool itself supply.
 */
#include "steps/process_import_meta_properties.hpp"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "base/console.hpp"
#include "base/description_record.hpp"
#include "base/error.hpp"
#include "base/number.hpp"
#include "base/ordered_executor.hpp"
#include "base/progress_bar.hpp"
#include "base/text.hpp"
#include "base/utils.hpp"
#include "exif/exif_read.hpp"
#include "log_store/processing.hpp"
#include "log_store/result_recorder.hpp"
#include "log_store/step_import_path.hpp"
#include "steps/meta_tags.hpp"
#include "version.hpp"

namespace vorlane {
namespace {

// The image history ends up inside the image description, its property file and its event, each a few
// levels deeper, so it may nest less deep than a whole record.
constexpr int MAX_HISTORY_DEPTH = MAX_JSON_DEPTH / 2;

// The options of one run, checked and converted once before the first image.
struct ImportOptions {
    std::string import_root;  // absolute import path (or sampling root)
    // The EXIF orientation code, already converted from degrees.
    std::optional<int> orientation;
    // For this and the other optional members that have an EXIF counterpart, absent means that the
    // image's own value is kept.
    std::optional<std::string> device_make;
    std::optional<std::string> device_model;
    std::optional<double> GPS_accuracy;
    std::optional<std::string> camera_uuid;
    std::vector<MetaTag> custom_tags;
    bool add_file_name = false;
    bool add_import_date = false;
    bool verbose = false;
    bool windows_path = false;
    // Takes precedence over exclude_path when both are set.
    bool exclude_import_path = false;
    std::optional<std::string> exclude_path;  // absolute
};

// Milliseconds since the system clock's epoch, rounded to the nearest: 1500.6 ms gives 1501.
std::int64_t now_in_milliseconds() {
    using namespace std::chrono;
    return round<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The path below the folder `root` without leading separators, or the whole path when it does not lie
// below it.
std::string without_root(const std::string& path, const std::string& root) {
    // The match must end at a folder boundary. With root "/a/b", "/a/b/x.jpg" gives "x.jpg", but
    // "/a/bc/x.jpg" comes back whole because 'c' follows the root. A root that itself ends in '/'
    // needs no further separator.
    if (!path.starts_with(root) || (path.size() > root.size() && path[root.size()] != '/' && !root.ends_with('/')))
        return path;
    // The view points into path, so trimming copies nothing; a string of its own is made on
    // return. A path equal to root gives an empty string.
    std::string_view out = std::string_view(path).substr(root.size());
    while (out.starts_with('\\')) out.remove_prefix(1);
    while (out.starts_with('/')) out.remove_prefix(1);
    return std::string(out);
}

// The root is compared as plain text, so an image path spelled differently from the absolute root
// keeps its full length.
std::string shaped_file_name(const std::string& image, const ImportOptions& options) {
    std::string name = image;
    if (options.exclude_import_path) {
        name = without_root(image, options.import_root);
    } else if (options.exclude_path) {
        name = without_root(image, *options.exclude_path);
    }
    // Must follow the removal of the root: the roots are compared with '/' separators, and
    // replaced ones would no longer match. "a/b.jpg" becomes "a\b.jpg".
    if (options.windows_path) {
        for (char& c : name) {
            if (c == '/') c = '\\';
        }
    }
    return force_decode(name);
}

// Bad accuracy text and bad custom tags end the run through stop_with, while the
// std::invalid_argument from format_orientation passes through to the caller.
ImportOptions checked_options(const ProcessImportMetaPropertiesArgs& args, const std::string& import_path) {
    ImportOptions options;
    options.import_root = absolute_path(import_path);
    if (args.orientation) options.orientation = format_orientation(*args.orientation);
    if (args.device_make) options.device_make = force_decode(*args.device_make);
    if (args.device_model) options.device_model = force_decode(*args.device_model);
    if (args.camera_uuid) options.camera_uuid = force_decode(*args.camera_uuid);
    if (args.GPS_accuracy) {
        // Surrounding blanks are trimmed before parsing. Text that does not parse leaves the value
        // absent, which is what the next check looks for.
        options.GPS_accuracy = parse_finite_real(trim(*args.GPS_accuracy));
        if (!options.GPS_accuracy)
            stop_with("Error, GPS accuracy " + force_decode(*args.GPS_accuracy) +
                      " is not a number of metres, exiting...");
    }
    // An empty text counts as not given, as it does for exclude_path below, and never reaches the
    // parser.
    if (args.custom_meta_data && !args.custom_meta_data->empty()) {
        try {
            options.custom_tags = parse_custom_meta_tags(*args.custom_meta_data);
        } catch (const std::invalid_argument& error) {
            stop_with(std::string(error.what()) + ", exiting...");
        }
    }
    options.add_file_name = args.add_file_name;
    options.add_import_date = args.add_import_date;
    options.verbose = args.verbose;
    options.windows_path = args.windows_path;
    options.exclude_import_path = args.exclude_import_path;
    if (args.exclude_path && !args.exclude_path->empty()) options.exclude_path = absolute_path(*args.exclude_path);
    return options;
}

// Applies the options to the properties read from one image and records them.
void finalize_import_properties_process(const std::string& image, const ImportOptions& options,
                                        std::optional<Json> properties, ResultRecorder& recorder) {
    // Without EXIF properties the record starts as an empty object, so the options are still
    // recorded.
    Json record = properties ? std::move(*properties) : Json::object();
    // These assignments replace values read from EXIF: with the option 90, an image whose tag says
    // 1 is recorded as 8.
    if (options.orientation) record[VOR_ORIENTATION] = *options.orientation;
    if (options.device_make) record[VOR_DEVICE_MAKE] = *options.device_make;
    if (options.device_model) record[VOR_DEVICE_MODEL] = *options.device_model;
    if (options.GPS_accuracy) record[VOR_GPS_ACCURACY_METERS] = *options.GPS_accuracy;
    if (options.camera_uuid) record[VOR_CAMERA_UUID] = *options.camera_uuid;
    if (options.add_file_name) record[VOR_FILENAME] = shaped_file_name(image, options);
    // The clock is read for each image, so the dates within one run can differ.
    if (options.add_import_date) append_meta_tag(record, "dates", "import_date", now_in_milliseconds());
    append_meta_tag(record, "strings", "vorlane_tools_version", VERSION);
    // Added last, in the order in which they were parsed, after the tool's own tags.
    for (const MetaTag& tag : options.custom_tags) append_meta_tag(record, tag.type_name, tag.key, tag.value);
    recorder.add(image, ProcessStatus::success, std::move(record));
}

}  // namespace

// The codes say how to turn the stored picture upright, so 90 maps to 8 and 270 to 6. Nothing is
// reduced to one turn first: 360 and -90 throw too.
int format_orientation(std::int64_t degrees) {
    switch (degrees) {
        case 0: return 1;
        case 90: return 8;
        case 180: return 3;
        case 270: return 6;
        default: throw std::invalid_argument("Orientation value has to be 0, 90, 180, or 270");
    }
}

std::optional<Json> get_import_meta_properties_exif(const std::string& image, bool verbose) {
    std::optional<ExifRead> exif;
    try {
        // A throwing constructor leaves exif empty, which becomes the null pointer below.
        exif.emplace(image);
    } catch (const ExifError&) {
        // Unreadable EXIF data is no failure here: given no reader, the next call says so for the image.
    }
    return get_import_meta_properties_exif(image, exif ? &*exif : nullptr, verbose);
}

// No value means that there was no EXIF data at all; an object, perhaps an empty one, means that
// it was read. The three camera tags each have their own try block, so a missing one does not cost
// the others.
std::optional<Json> get_import_meta_properties_exif(const std::string& image, const ExifRead* exif, bool verbose) {
    if (exif == nullptr) {
        if (verbose)
            Message() << "Warning, EXIF could not be read for image " << image << ", import properties not read.";
        return std::nullopt;
    }
    Json properties = Json::object();
    try {
        properties[VOR_ORIENTATION] = exif->extract_orientation();
    } catch (const ExifError&) {
        if (verbose) Message() << "Warning, image orientation tag not in EXIF.";
    }
    try {
        properties[VOR_DEVICE_MAKE] = force_decode(exif->extract_make());
    } catch (const ExifError&) {
        if (verbose) Message() << "Warning, camera make tag not in EXIF.";
    }
    try {
        properties[VOR_DEVICE_MODEL] = force_decode(exif->extract_model());
    } catch (const ExifError&) {
        if (verbose) Message() << "Warning, camera model tag not in EXIF.";
    }
    Json history = parse_json_text(exif->extract_image_history(), MAX_HISTORY_DEPTH);
    // History that parses to something other than an object, such as a list or a number, is
    // dropped, since meta tags are stored as an object.
    if (history.is_object()) properties[VOR_META_TAGS] = std::move(history);
    return properties;
}

void process_import_meta_properties(const ProcessImportMetaPropertiesArgs& args) {
    const std::string import_path = step_import_path(args.import_path, args.video_import_path);

    // Must come before the images are listed and read, so that a bad option stops the run with no
    // image recorded.
    const ImportOptions options = checked_options(args, import_path);

    const std::vector<std::string> images = get_process_file_list(import_path, IMPORT_META_DATA_PROCESS,
                                                                  args.rerun, args.verbose, args.skip_subfolders);
    // The step goes on after this message; with no images the run below has nothing to do and the
    // closing message is still printed.
    if (images.empty()) {
        print_no_images_to_run("import meta data process");
    }

    ProgressBar bar("Processing image import properties", images.size());
    ResultRecorder recorder(IMPORT_META_DATA_PROCESS, args.verbose);
    // One slot per image, created in advance, so each read fills its own element without resizing
    // the vector.
    std::vector<std::optional<Json>> properties(images.size());
    run_in_order(
        images.size(),
        [&](std::size_t i) { properties[i] = get_import_meta_properties_exif(images[i], args.verbose); },
        [&](std::size_t i) {
            // The properties are moved out of the slot, so what an image held is not kept until
            // the end of the run.
            finalize_import_properties_process(images[i], options, std::move(properties[i]), recorder);
            bar.advance();
        });
    recorder.finish();
    bar.finish();
    Message() << "Sub process ended";
}

}  // namespace vorlane
