/*
 * Drives a whole upload: it checks the options, clears left-over archive folders, selects the
 * images under the import path, groups them by the sequence key in their stored parameters and
 * hands the groups to the pipeline. Parameters are loaded and checked for all kept images before
 * the first sequence is sent, so bad metadata stops the run early. The finalization markers come
 * last and are written only when no sequence failed.
 */
#include "upload/upload.hpp"

#include <stdexcept>
#include <unordered_map>

#include "base/console.hpp"
#include "base/description_record.hpp"
#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/progress_bar.hpp"
#include "log_store/processing.hpp"
#include "log_store/step_import_path.hpp"
#include "upload/sequence_archive.hpp"
#include "upload/sequence_pipeline.hpp"
#include "upload/upload_selection.hpp"
#include "upload/uploader.hpp"

namespace vorlane {
namespace {

// The image's parameters: its upload parameters with its image description added. Throws when the
// description is missing or shares a member name with the parameters.
Json image_parameters(const std::string& image, const std::optional<Json>& upload_params) {
    const std::string description_path = property_file(log_rootpath(image), IMAGE_DESCRIPTION_PROCESS);
    if (!exists_following_links(description_path))
        throw std::runtime_error("Please run process first because " + description_path + " is not generated");
    const Json description = load_json(description_path);
    if (!description.is_object() || description.empty())
        throw std::runtime_error("Please run process first because " + description_path + " cannot be read");
    // An image without upload parameters starts from an empty object and ends up with its
    // description alone.
    Json params = upload_params.value_or(Json::object());
    // All names are checked before any is copied, so the error text shows the parameters as they
    // were loaded.
    for (const auto& [name, value] : description.items()) {
        if (params.contains(name))
            throw std::runtime_error("Parameter conflicting " + json_line_text(description) + " and " +
                                     json_line_text(params));
    }
    for (const auto& [name, value] : description.items()) params[name] = value;
    return params;
}

SequencePipelineOptions pipeline_options(const UploadArgs& args) {
    SequencePipelineOptions options;
    options.dry_run = args.dry_run;
    if (args.number_threads) {
        // The range is checked on the 64-bit value, before the cast, so that a huge number cannot
        // wrap into an acceptable int.
        if (*args.number_threads < 1 || *args.number_threads > MAX_UPLOAD_THREADS)
            throw std::runtime_error("--number_threads must be from 1 to " + std::to_string(MAX_UPLOAD_THREADS) +
                                     ", not " + std::to_string(*args.number_threads));
        options.senders = static_cast<int>(*args.number_threads);
    }
    // Asking for 1 attempt gives the same count as leaving the option out, but it still turns on
    // keep_going below.
    int max_attempts = 1;
    if (args.max_attempts) {
        if (*args.max_attempts < 1 || *args.max_attempts > MAX_UPLOAD_ATTEMPTS)
            throw std::runtime_error("--max_attempts must be from 1 to " + std::to_string(MAX_UPLOAD_ATTEMPTS) +
                                     ", not " + std::to_string(*args.max_attempts));
        max_attempts = static_cast<int>(*args.max_attempts);
        // Asking for attempts is asking for a run that gets past a bad spell: a sequence that fails for a
        // passing reason does not stop the others.
        options.keep_going = true;
    }
    options.retry = retry_policy(max_attempts);
    return options;
}

}  // namespace

void print_summary(const std::vector<std::string>& file_list) {
    Message() << "Done uploading " << file_list.size() << " images.";
}

std::vector<SequenceGroup> upload(const UploadArgs& args) {
    // Comes first so that an option out of range fails before any folder is removed or the tree is
    // walked.
    const SequencePipelineOptions options = pipeline_options(args);
    const std::string import_path = step_import_path(args.import_path, args.video_import_path,
                                                     {MissingPathReport::Print, MissingPathReport::Print});
    remove_left_over_archive_folders(args.verbose);

    // One walk of the tree; the upload states are read from each image's markers.
    const UploadSelection selection = select_upload_images(import_path, args.skip_subfolders);
    const std::vector<std::string>& all_images = selection.all_images;
    const std::vector<std::string>& finalize = selection.finalize;

    // An empty list of images also ends here, as 0 equals 0.
    if (selection.uploaded == all_images.size()) {
        Message() << "All images have already been uploaded";
        print_summary(selection.ready);
        return {};
    }

    const std::vector<std::string> kept = images_to_send(selection.ready);
    // Having only images to finalize is enough to go on: the loop below then builds no groups, the
    // pipeline returns 0 at once and the markers are still written.
    if (kept.empty() && finalize.empty()) {
        Message() << "No images to upload.\n"
                  << "Please check if all images contain the required Vorlane metadata. If not, you can use "
                     "\"vorlane_tools process\" to add them";
        throw RunStopped();
    }

    ImageParams file_params;
    std::vector<SequenceGroup> groups;
    // Maps a sequence key to its position in groups, which keeps the order in which keys first
    // appear. Images 1, 2 and 3 with keys a, b and a give group a with images 1 and 3, then group
    // b with image 2. A position stays valid when the vector grows and moves its elements; a
    // pointer would not.
    std::unordered_map<std::string, size_t> group_index;
    size_t direct_uploads = 0;
    for (const std::string& image : kept) {
        const std::string params_path = property_file(log_rootpath(image), UPLOAD_PARAMS_PROCESS);
        std::optional<Json> upload_params;
        if (exists_following_links(params_path)) {
            upload_params = load_json(params_path);
            if (!upload_params->is_object() || !upload_params->contains("key") ||
                (*upload_params)["key"].is_null())
                throw std::runtime_error("Please run process first because " + params_path +
                                         " holds no sequence key");
            const std::string key = json_value_text((*upload_params)["key"]);
            // The size is taken before the push below, so a new key is stored with exactly the
            // index its group is about to get. For a known key nothing is inserted and the stored
            // index is used.
            const auto [group, added] = group_index.try_emplace(key, groups.size());
            if (added) groups.push_back({key, {}});
            groups[group->second].images.push_back(image);
        } else {
            ++direct_uploads;
        }
        // Also runs for images without upload parameters, so a missing description is reported
        // ahead of the direct upload error below.
        Json params = image_parameters(image, upload_params);
        const auto capture_time = params.find(VOR_CAPTURE_TIME);
        if (capture_time != params.end() && capture_time->is_string())
            file_params.capture_times.emplace(image, capture_time->get<std::string>());
        // Only the first kept image's parameters are stored. The move has to come after the
        // capture time is read, because the iterator above points into params.
        if (file_params.first.is_null()) file_params.first = std::move(params);
    }

    Message() << "Uploading " << kept.size() << " images with valid vorlane tags (Skipping "
              << all_images.size() - kept.size() << ")";
    // Thrown after the loop so that the message gives the full count, and before the pipeline
    // starts, so nothing has been sent yet.
    if (direct_uploads > 0)
        throw std::runtime_error("Found " + std::to_string(direct_uploads) +
                                 " files for direct upload which is not supported in v4");

    // The result counts only passing failures that keep_going let through; another failure leaves
    // this call as an exception.
    const int failed = upload_sequences(groups, file_params, options);
    // Throwing here skips the finalization, so the markers are not written by a run that left
    // sequences behind.
    if (failed > 0)
        throw std::runtime_error(std::to_string(failed) + " of " + std::to_string(groups.size()) +
                                 " sequences could not be uploaded; run the upload again to send them");
    if (!finalize.empty()) flag_finalization(finalize);
    print_summary(kept);
    return groups;
}

}  // namespace vorlane
