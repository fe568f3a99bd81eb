/*
 * Builds the files of an image that is ready to upload, without running the processing steps
 * themselves. write_processed_image writes the JPEG, and a separate processed copy if asked, pads
 * them and then logs the two processes. description_of supplies the record used both inside the
 * JPEG and in the log, so the two agree.
 */
#include "support/processed_images.hpp"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>

#include "base/file_io.hpp"
#include "log_store/processing.hpp"
#include "support/image_builder.hpp"

namespace vorlane::test {
namespace {

namespace fs = std::filesystem;

// Bytes that deflate cannot shrink, the same for the same path and size.
void append_padding(const std::string& path, std::size_t size) {
    // Seeding from the path makes the padding repeatable while files at different paths get
    // different streams.
    std::mt19937_64 random(std::hash<std::string>{}(path));
    std::ofstream out(path, std::ios::binary | std::ios::app);
    std::string block(1 << 20, '\0');
    for (std::size_t written = 0; written < size; written += block.size()) {
        for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
            const std::uint64_t value = random();
            std::memcpy(block.data() + i, &value, 8);
        }
        // The last block is cut to what is left: for a size of 1.5 MiB the second pass writes
        // 524288 bytes. A size of 0 adds nothing.
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

Json description_of(const ProcessedImage& image) {
    Json description{{"VORSettingsUsername", image.user_name}, {"VORSettingsUserKey", image.user_key}};
    // Without an organization both keys are absent from the description, whereas the upload
    // parameters below hold a null organization_key and private set to false.
    if (image.organization) {
        description["VOROrganizationKey"] = *image.organization;
        description["VORPrivate"] = false;
    }
    description["VORLatitude"] = 47.3769;
    description["VORLongitude"] = 8.5417;
    description["VORCaptureTime"] = image.capture_time;
    description["VORSequenceUUID"] = image.sequence;
    // Derived from the file name alone, so a.jpg gives photo-a.jpg in whichever folder it lies.
    description["VORPhotoUUID"] = "photo-" + fs::path(image.path).filename().string();
    return description;
}

void write_processed_image(const ProcessedImage& image) {
    const Json description = description_of(image);
    fs::create_directories(fs::path(image.path).parent_path());
    ImageBuilder original;
    // The position must match the one in description_of. The time is fixed and matches the default
    // capture_time; setting another in ProcessedImage changes the description but not this tag.
    original.capture_time("2021:03:04 10:11:12").position(47.3769, 8.5417);
    ImageBuilder processed = original;
    processed.image_description(json_line_text(description));
    if (image.keep_original) {
        // The description goes into the copy, and the file at image.path is written from the
        // builder that never received it.
        const std::string copy = processed_images_rootpath(image.path);
        fs::create_directories(fs::path(copy).parent_path());
        processed.write(copy);
        append_padding(copy, image.padding);
        original.write(image.path);
    } else {
        processed.write(image.path);
    }
    // Padding is appended, so it has to follow the write. With keep_original both files grow by
    // the same amount.
    append_padding(image.path, image.padding);

    const Json params{{"key", image.sequence},
                      {"sequence_uuid", image.sequence},
                      {"user_key", image.user_key},
                      {"user_name", image.user_name},
                      {"organization_key", image.organization ? Json(*image.organization) : Json()},
                      {"private", false}};
    create_and_log_process(image.path, UPLOAD_PARAMS_PROCESS, ProcessStatus::success, params);
    ensure_file_exists(log_rootpath(image.path) + "/" + MANUAL_UPLOAD_MARKER);
    create_and_log_process(image.path, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::success, description);
}

}  // namespace vorlane::test
