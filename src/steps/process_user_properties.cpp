#include "steps/process_user_properties.hpp"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "base/utils.hpp"
#include "log_store/processing.hpp"
#include "service/api_v4.hpp"
#include "service/login.hpp"

namespace vorlane {
namespace {

bool given(const std::optional<std::string>& text) { return text && !text->empty(); }

// A value of the organization answer as the user reads it: texts as they are, anything else as JSON.
std::string shown(const Json& value) {
    return value.is_string() ? value.get<std::string>() : json_line_text(value);
}

}  // namespace

Json get_user_properties(const std::string& user_name, const std::optional<std::string>& organization_key,
                         bool private_) {
    Json record = authenticate_user(user_name);
    if (given(organization_key)) {
        const Json token = record.value("user_upload_token", Json(""));
        const HttpResponse response =
            fetch_organization(token.is_string() ? token.get<std::string>() : "", *organization_key);
        const Json answer = response.is_error() ? Json() : response.json();
        if (!answer.is_object() || !answer.contains("id") || !answer.contains("name") ||
            !answer.contains("description"))
            throw std::runtime_error("Invalid organization " + response.body);
        std::cout << "Organization ID: " << shown(answer["id"]) << "\n"
                  << "Organization name: " << shown(answer["name"]) << "\n"
                  << "Organization description: " << shown(answer["description"]) << std::endl;
        record["VOROrganizationKey"] = *organization_key;
        record["VORPrivate"] = private_;
    }
    record.erase("user_upload_token");
    // The store and the command line may hold bytes of another code page; the record is JSON text.
    for (auto& [key, value] : record.items()) {
        if (value.is_string()) value = force_decode(value.get<std::string>());
    }
    return record;
}

void process_user_properties(const ProcessUserPropertiesArgs& args) {
    std::string import_path = args.import_path.value_or("");
    std::error_code error;
    if (args.video_import_path) {
        if (!std::filesystem::exists(*args.video_import_path, error))
            throw std::runtime_error("Error, video path " + *args.video_import_path +
                                     " does not exist, exiting...");
        import_path = sampling_root(args.import_path, *args.video_import_path);
    }
    if (import_path.empty() || !std::filesystem::is_directory(import_path, error))
        throw std::runtime_error("Error, import directory " + import_path + " does not exist, exiting...");

    const std::vector<std::string> images =
        get_process_file_list(import_path, USER_PROCESS, args.rerun, args.verbose, args.skip_subfolders);
    if (images.empty()) {
        std::cout << "No images to run user process\n"
                     "If the images have already been processed and not yet uploaded, they can be processed "
                     "again, by passing the argument --rerun"
                  << std::endl;
    }
    if (!given(args.user_name)) throw std::runtime_error("Error, must provide a valid user name, exiting...");
    if (args.private_ && !given(args.organization_username) && !given(args.organization_key)) {
        throw std::runtime_error(
            "Error, if the import belongs to a private repository, you need to provide a valid organization "
            "user "
            "name or key to which the private repository belongs to, exiting...");
    }

    const Json record = get_user_properties(*args.user_name, args.organization_key, args.private_);
    create_and_log_process_in_list(images, USER_PROCESS, "success", args.verbose, record);
    std::cout << "Sub process ended" << std::endl;
}

}  // namespace vorlane
