#include "steps/insert_VORJson.hpp"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "base/capture_time.hpp"
#include "base/datetime.hpp"
#include "base/description_record.hpp"
#include "base/file_io.hpp"
#include "base/progress_bar.hpp"
#include "base/utils.hpp"
#include "exif/exif_read.hpp"
#include "exif/exif_write.hpp"
#include "log_store/processing.hpp"
#include "log_store/step_import_path.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

// The records merged into the description, in this order; the upload parameters are only required
// not to have failed.
constexpr std::string_view DESCRIPTION_SOURCES[] = {USER_PROCESS, GEOTAG_PROCESS, SEQUENCE_PROCESS,
                                                    UPLOAD_PARAMS_PROCESS, IMPORT_META_DATA_PROCESS};

const Json& member(const Json& record, const char* name) {
    const auto it = record.find(name);
    if (it == record.end()) throw std::runtime_error(std::string("the description has no ") + name);
    return *it;
}

void set_overwritten_tags(ExifEdit& edit, const Json& description, const ExifOverwrites& overwrites) {
    if (overwrites.time()) {
        const std::string text = member(description, VOR_CAPTURE_TIME).get<std::string>();
        edit.add_date_time_original(DateTime::strptime(text, CAPTURE_TIME_FORMAT));
    }
    if (overwrites.gps())
        edit.add_lat_lon(member(description, VOR_LATITUDE).get<double>(),
                         member(description, VOR_LONGITUDE).get<double>());
    if (overwrites.direction())
        edit.add_direction(member(member(description, VOR_COMPASS_HEADING), TRUE_HEADING).get<double>());
    if (overwrites.orientation() && description.contains(VOR_ORIENTATION))
        edit.add_orientation(description[VOR_ORIENTATION].get<int>());
}

// One load and one write of the image for the overwrites and the description together. With
// keep_original both go to the processed copy, so the original file is never written.
void write_into_image(const std::string& image, const Json& description, const InsertVORJsonArgs& args) {
    const ExifOverwrites overwrites{args.overwrite_all_EXIF_tags, args.overwrite_EXIF_time_tag,
                                    args.overwrite_EXIF_gps_tag, args.overwrite_EXIF_direction_tag,
                                    args.overwrite_EXIF_orientation_tag};
    const bool insert = !args.skip_EXIF_insert;
    ExifEdit edit(image);  // also with nothing to write, so that an unreadable image is reported
    set_overwritten_tags(edit, description, overwrites);
    if (insert) edit.add_image_description(description);
    if (!insert && !overwrites.any()) return;

    const std::string copy = processed_images_rootpath(image);
    // A copy left from an earlier run would carry an outdated description.
    if (insert && ::unlink(copy.c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error("cannot remove the processed copy " + copy);
    if (args.keep_original) {
        fs::create_directories(fs::path(copy).parent_path());
        edit.write(copy);
    } else {
        edit.write();
    }
}

// The description a run killed after writing the image, but before recording it, left behind: the one
// in the property file, when the image (or its processed copy) carries exactly that one.
std::optional<Json> description_written_before(const std::string& image, const InsertVORJsonArgs& args) {
    const std::string log_root = log_rootpath(image);
    const std::string recorded = property_file(log_root, IMAGE_DESCRIPTION_PROCESS);
    if (args.skip_EXIF_insert || has_status(log_root, IMAGE_DESCRIPTION_PROCESS, "success") ||
        !exists_following_links(recorded))
        return std::nullopt;
    const Json description = load_json(recorded);
    try {
        const std::string written = args.keep_original ? processed_images_rootpath(image) : image;
        if (description.empty() || parse_json_text(ExifRead(written).extract_image_description()) != description)
            return std::nullopt;
    } catch (const ExifError&) {  // unreadable: the image is written again
        return std::nullopt;
    }
    return description;
}

// Assembles, writes and records the description of one image; false when its EXIF could not be written.
// The property file is saved before the image is written, and the success marker after: a run killed at
// any moment leaves the image as it was, or carrying the description its property file records.
bool insert_into_image(const std::string& image, const InsertVORJsonArgs& args) {
    const std::string log_root = log_rootpath(image);
    if (const auto written = description_written_before(image, args)) {
        create_and_log_process(image, IMAGE_DESCRIPTION_PROCESS, "success", *written, args.verbose);
        return true;
    }
    const auto description = get_final_vorlane_image_description(log_root, image);
    if (!description) {
        create_and_log_process(image, IMAGE_DESCRIPTION_PROCESS, "failed", Json::object(), args.verbose);
        return true;
    }
    save_json(*description, property_file(log_root, IMAGE_DESCRIPTION_PROCESS));
    const auto record_unwritten = [&](const std::exception& error) {
        std::cerr << "Failed to overwrite EXIF: " << error.what() << std::endl;
        create_and_log_process(image, IMAGE_DESCRIPTION_PROCESS, "failed", Json::object(), args.verbose);
        return false;
    };
    try {
        write_into_image(image, *description, args);
    } catch (const std::runtime_error& error) {  // the image or its copy cannot be read or written
        return record_unwritten(error);
    } catch (const std::invalid_argument& error) {  // a time or position that cannot be written
        return record_unwritten(error);
    } catch (const Json::exception& error) {  // a member of another kind than the tag needs
        return record_unwritten(error);
    }
    create_and_log_process(image, IMAGE_DESCRIPTION_PROCESS, "success", *description, args.verbose);
    return true;
}

}  // namespace

std::size_t insert_VORJson(const InsertVORJsonArgs& args) {
    const std::string import_path = step_import_path(args.import_path, args.video_import_path);
    const auto images = get_process_file_list(import_path, IMAGE_DESCRIPTION_PROCESS, args.rerun, args.verbose,
                                              args.skip_subfolders);
    if (images.empty()) {
        std::cout << "No images to run process finalization" << std::endl;
        std::cout
            << "If the images have already been processed and not yet uploaded, they can be processed again, "
               "by passing the argument --rerun"
            << std::endl;
    }

    ProgressBar bar("Inserting vorlane image description in image EXIF", images.size());
    std::size_t unwritten = 0;
    for (const std::string& image : images) {
        if (!is_duplicate(image) && !insert_into_image(image, args)) ++unwritten;
        bar.advance();
    }
    bar.finish();
    std::cout << "Sub process ended" << std::endl;
    if (unwritten > 0)
        std::cout << unwritten
                  << " images could not be written; they are recorded as failed and are taken again by the next "
                     "run."
                  << std::endl;
    return unwritten;
}

std::optional<Json> get_final_vorlane_image_description(const std::string& log_root, const std::string& image) {
    Json description = Json::object();
    for (const std::string_view name : DESCRIPTION_SOURCES) {
        const std::string process(name);
        const bool required = process != IMPORT_META_DATA_PROCESS;
        if (has_status(log_root, process, "failed")) {
            if (!required) continue;
            std::cerr << "Warning, required " << process << " failed for image " << image << std::endl;
            return std::nullopt;
        }
        if (process == UPLOAD_PARAMS_PROCESS) continue;

        const Json record = load_json(property_file(log_root, process));
        if (!record.is_object() || record.empty()) {
            if (!required) continue;
            std::cerr << "required " << process << " did not result in a valid json file for image " << image
                      << std::endl;
            return std::nullopt;
        }
        // A member met again takes the later value and keeps its first position.
        for (const auto& [key, value] : record.items()) description[key] = value;
    }
    description[VOR_PHOTO_UUID] = new_uuid4();
    return description;
}

void overwrite_exif_tags(const std::string& image_path, const Json& description,
                         const ExifOverwrites& overwrites) {
    ExifEdit edit(image_path);
    set_overwritten_tags(edit, description, overwrites);
    if (overwrites.any()) edit.write();
}

}  // namespace vorlane
