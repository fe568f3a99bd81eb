/*
 * Makes one user record and logs it for every image in the list. Sign-in supplies the base record,
 * an optional organization lookup adds to it, and the upload token is dropped before the record is
 * stored. The arguments are checked before any sign-in, and failures leave as exceptions.
 */
#include "steps/process_user_properties.hpp"

#include <stdexcept>

#include "base/console.hpp"
#include "base/description_record.hpp"
#include "base/utils.hpp"
#include "log_store/processing.hpp"
#include "log_store/result_recorder.hpp"
#include "log_store/step_import_path.hpp"
#include "service/api_v4.hpp"
#include "service/login.hpp"
#include "service/sign_in_hint.hpp"

namespace vorlane {
namespace {

// An empty string counts as absent.
bool given(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

Json get_user_properties(const std::string& user_name, const std::optional<std::string>& organization_key,
                         bool private_) {
    // This is a local record, edited below until it is fit to store.
    Json record = authenticate_user(user_name);
    if (given(organization_key)) {
        const Json token = record.value("user_upload_token", Json(""));
        const HttpResponse response =
            fetch_organization(token.is_string() ? token.get<std::string>() : "", *organization_key);
        // The body of an error response is not parsed; the null value fails the check below, just
        // as an incomplete answer does.
        const Json answer = response.is_error() ? Json() : response.json();
        // The object test has to come first, and the three members are required because they are
        // printed below.
        if (!answer.is_object() || !answer.contains("id") || !answer.contains("name") ||
            !answer.contains("description")) {
            std::string message = "Invalid organization " + response.body;
            if (refuses_credentials(response.status))
                message += "\n" + refused_sign_in_line(user_name, response.status);
            throw std::runtime_error(message);
        }
        Message() << "Organization ID: " << json_value_text(answer["id"]) << "\n"
                  << "Organization name: " << json_value_text(answer["name"]) << "\n"
                  << "Organization description: " << json_value_text(answer["description"]);
        // Without an organization key neither member is set here, whatever private_ says.
        record[VOR_ORGANIZATION_KEY] = *organization_key;
        record[VOR_PRIVATE] = private_;
    }
    // The lookup above needs the token, so it can be erased only now.
    record.erase("user_upload_token");
    // The store and the command line may hold bytes of another code page; the record is JSON text.
    for (auto& [key, value] : record.items()) {
        // Only strings at the top level are converted; numbers, booleans and nested values stay as
        // they are.
        if (value.is_string()) value = force_decode(value.get<std::string>());
    }
    return record;
}

void process_user_properties(const ProcessUserPropertiesArgs& args) {
    const std::string import_path = step_import_path(args.import_path, args.video_import_path,
                                                     {MissingPathReport::Raise, MissingPathReport::Raise});

    const std::vector<std::string> images =
        get_process_file_list(import_path, USER_PROCESS, args.rerun, args.verbose, args.skip_subfolders);
    if (images.empty()) {
        print_no_images_to_run("user process");
    }
    if (!given(args.user_name)) throw std::runtime_error("Error, must provide a valid user name, exiting...");
    if (args.private_ && !given(args.organization_username) && !given(args.organization_key)) {
        throw std::runtime_error(
            "Error, if the import belongs to a private repository, you need to provide a valid organization "
            "user "
            "name or key to which the private repository belongs to, exiting...");
    }

    // The record is complete before any image is logged, so a failed sign-in or lookup that throws
    // marks none as successful.
    const Json record = get_user_properties(*args.user_name, args.organization_key, args.private_);
    create_and_log_process_in_list(images, USER_PROCESS, ProcessStatus::success, args.verbose, record);
    Message() << "Sub process ended";
}

}  // namespace vorlane
