/*
 * Builds the upload parameters of each listed image by joining two records that earlier steps left
 * in its log folder: the user record and the sequence record. Both steps therefore have to run
 * before this one. The user is signed in once ahead of the loop, then each image that is not a
 * duplicate goes through the lookup, and its result is handed to a recorder that is finished after
 * the last image.
 */
#include "steps/process_upload_params.hpp"

#include <unistd.h>

#include "base/console.hpp"
#include "base/description_record.hpp"
#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/progress_bar.hpp"
#include "log_store/processing.hpp"
#include "log_store/result_recorder.hpp"
#include "log_store/step_import_path.hpp"
#include "service/login.hpp"

namespace vorlane {
namespace {

void refuse(const std::string& reason, const std::string& image) {
    Message() << "Warning, " << reason << " for image " << image
              << ", therefore it will not be included in the upload params processing.";
}

}  // namespace

std::optional<Json> get_upload_param_properties(const std::string& log_root, const std::string& image,
                                                const std::string& user_name) {
    // The cheap checks come first: neither record is loaded until the sequence step is known to
    // have succeeded.
    if (!log_root_exists(log_root)) {
        refuse("sequence process has not been done", image);
        return std::nullopt;
    }
    if (!has_status(log_root, SEQUENCE_PROCESS, ProcessStatus::success)) {
        refuse("sequence process failed", image);
        return std::nullopt;
    }
    const Json user = load_json(property_file(log_root, USER_PROCESS));
    // A user record that is not a JSON object ends in the same refusal as one without the key.
    const auto user_key = user.is_object() ? user.find(VOR_SETTINGS_USER_KEY) : user.end();
    if (!user.is_object() || user_key == user.end()) {
        refuse("user key not in user data", image);
        return std::nullopt;
    }
    const Json sequence = load_json(property_file(log_root, SEQUENCE_PROCESS));
    const auto uuid = sequence.is_object() ? sequence.find(VOR_SEQUENCE_UUID) : sequence.end();
    if (!sequence.is_object() || uuid == sequence.end()) {
        refuse("sequence uuid not in sequence data", image);
        return std::nullopt;
    }
    Json record = Json::object();
    // One sequence identifier fills both members.
    record["key"] = *uuid;
    record["sequence_uuid"] = *uuid;
    record["user_key"] = *user_key;
    record["user_name"] = user_name;
    // The user step writes these two members only for an organization, so without one they become
    // null and false.
    record["organization_key"] = user.value(VOR_ORGANIZATION_KEY, Json());
    record["private"] = user.value(VOR_PRIVATE, Json(false));
    return record;
}

void process_upload_params(const ProcessUploadParamsArgs& args) {
    const std::string import_path = step_import_path(args.import_path, args.video_import_path);
    const std::vector<std::string> images =
        get_process_file_list(import_path, UPLOAD_PARAMS_PROCESS, args.rerun, args.verbose, args.skip_subfolders);
    if (images.empty()) {
        print_no_images_to_run("upload params process");
    }
    if (!args.user_name || args.user_name->empty()) {
        print_error("Error, must provide a valid user name, exiting...");
        // The listed images are logged as failed before the exception leaves the function.
        create_and_log_process_in_list(images, UPLOAD_PARAMS_PROCESS, ProcessStatus::failed, args.verbose);
        throw RunStopped();
    }
    const std::string& user_name = *args.user_name;
    // The result is not used: the user key comes from each image's own user record.
    authenticate_user(user_name);

    ProgressBar bar("Processing image upload parameters", images.size());
    ResultRecorder recorder(UPLOAD_PARAMS_PROCESS, args.verbose);
    for (const std::string& image : images) {
        bar.advance();
        // Old parameters go first, so that a duplicate or a failure keeps none.
        remove_property_file(image, UPLOAD_PARAMS_PROCESS);
        if (is_duplicate(image)) continue;
        std::optional<Json> record = get_upload_param_properties(log_rootpath(image), image, user_name);
        // A refused image is still recorded, with an empty object in place of its parameters.
        recorder.add(image, ProcessStatus::success, std::move(record).value_or(Json::object()),
                     MANUAL_UPLOAD_MARKER);
    }
    recorder.finish();
    bar.finish();
    Message() << "Sub process ended";
}

}  // namespace vorlane
