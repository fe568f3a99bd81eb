/*
 * Composes the closing report of a run: what was found, what was sent, what is ready, and which
 * command to type next. It reads the preview afresh from the import path, so the report reflects
 * the log store at the moment of the call and belongs after the work it describes. Two views of
 * that preview are used: an adjusted copy for the counts of images left out, and the unmodified
 * one for the ready sequences and the suggested commands. Whether args.sent is set decides if the
 * report speaks of an upload at all.
 */
#include "preview/run_summary.hpp"

#include <map>
#include <unordered_set>

#include "base/console.hpp"
#include "base/utils.hpp"
#include "log_store/processing.hpp"
#include "preview/preview_table.hpp"
#include "preview/upload_preview.hpp"

namespace vorlane {
namespace {

// "day1 (5 images), day2 (2 images)": the folders of the sequences, each with its images.
std::string folder_list(const std::vector<std::pair<std::string, std::size_t>>& sequences) {
    // The map adds up each folder while `order` keeps the folders as first met. For (day1, 3),
    // (day2, 2), (day1, 2) the text is "day1 (2 sequences, 5 images), day2 (2 images)".
    std::map<std::string, std::pair<std::size_t, std::size_t>> by_folder;  // folder: sequences, images
    std::vector<std::string> order;
    for (const auto& [folder, images] : sequences) {
        // try_emplace leaves an existing entry alone, so the zeros only start a new folder and the
        // sums below carry on for a known one.
        auto [it, added] = by_folder.try_emplace(folder, 0, 0);
        if (added) order.push_back(folder);
        ++it->second.first;
        it->second.second += images;
    }
    std::string text;
    for (const std::string& folder : order) {
        const auto [count, images] = by_folder[folder];
        if (!text.empty()) text += ", ";
        text += force_decode(folder) + " (";
        if (count > 1) text += std::to_string(count) + " sequences, ";
        text += std::to_string(images) + " images)";
    }
    return text;
}

// A path as typed on a command line: quoted when it holds anything a shell would split or expand.
std::string shell_word(const std::string& path) {
    // An empty path also goes on to the quoting below and becomes '', which a shell keeps as an
    // argument; unquoted it would vanish.
    if (!path.empty() && path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                "/._-+=:,@%") == std::string::npos)
        return path;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so it closes the quoting, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::vector<std::string> run_summary_lines(const RunSummaryArgs& args) {
    const UploadPreview preview = read_upload_preview(args.import_path, args.skip_subfolders);
    // Quoted once here and pasted into each suggested command. The lines that only describe
    // folders use the unquoted names.
    const std::string path = shell_word(force_decode(preview.import_path));
    std::size_t written = 0;
    for (const ImageState& image : preview.images)
        written += process_status(image.image, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::success);

    std::vector<std::string> lines;
    std::size_t sent_images = 0;
    std::vector<std::pair<std::string, std::size_t>> sent_folders;
    if (args.sent) {
        for (const SequenceGroup& group : *args.sent) {
            sent_images += group.images.size();
            // front() needs at least one image. An empty group is therefore missing from the
            // folder list, though it still counts in the number of sequences reported below.
            if (!group.images.empty())
                sent_folders.emplace_back(folder_below(group.images.front(), preview.import_path),
                                          group.images.size());
        }
    }
    // Images this run uploaded are not left out, though the log store now says they were uploaded before.
    UploadPreview counted = preview;
    // In a dry run this is skipped and every image keeps the reason found in the log store.
    if (args.sent && !args.dry_run) {
        // Matching is by the exact path string, so a group's paths must be spelt like those in the
        // preview to be recognised.
        std::unordered_set<std::string> sent;
        for (const SequenceGroup& group : *args.sent) sent.insert(group.images.begin(), group.images.end());
        for (ImageState& image : counted.images)
            if (sent.contains(image.image)) image.reason.clear();
    }
    // The adjusted copy serves only these two figures; the hints further down ask the unmodified
    // preview.
    const std::string counts = left_out_counts(counted);
    const std::size_t left_out = counted.images.size() - counted.to_upload();

    std::string found = "Summary: " + std::to_string(preview.images.size()) + " images found, " +
                        std::to_string(written) + " written";
    if (args.sent) found += ", " + std::to_string(sent_images) + (args.dry_run ? " sent (dry run)" : " uploaded");
    found += left_out == 0 ? ", none left out." : ", " + std::to_string(left_out) + " left out (" + counts + ").";
    lines.push_back(found);

    if (args.sent) {
        if (!args.sent->empty())
            lines.push_back("Uploaded " + std::to_string(args.sent->size()) +
                            " sequences: " + folder_list(sent_folders) + ".");
    }
    // Sequences the preview still holds for upload, taken after any sending. After a dry run that
    // sent, neither this list nor the matching hint at the end is printed.
    std::vector<std::pair<std::string, std::size_t>> ready;
    for (const SequencePreview& sequence : preview.sequences)
        ready.emplace_back(sequence.folder, sequence.images.size());
    if (!ready.empty() && !(args.sent && args.dry_run))
        lines.push_back("Ready to upload: " + std::to_string(ready.size()) + " sequences: " + folder_list(ready) +
                        ".");

    // The next command: a fix for the images left out where one exists, else the next step.
    const std::string user = " --user_name " + shell_word(args.user_name.value_or("USER_NAME"));
    // The placeholders TRACE.gpx and USER_NAME contain only characters that shell_word leaves
    // unquoted, so they appear bare in the command for the user to replace.
    const std::string trace = shell_word(args.geotag_source_path.value_or("TRACE.gpx"));
    const std::string source = trace.ends_with(".nmea") || trace.ends_with(".NMEA") ? "nmea" : "gpx";
    // Only the first reason that applies gets a hint, in the order outside the trace, no position,
    // not processed. With 3 images outside the trace and 2 without a position, only the 3 are
    // mentioned.
    if (preview.left_out("outside the trace") > 0) {
        lines.push_back(
            "Next: " + std::to_string(preview.left_out("outside the trace")) +
            " images lie outside the GPS trace; if the camera clock was off, process them again shifted "
            "by the clock difference in seconds (camera minus GPS): vorlane_tools --advanced process "
            "--import_path " +
            path + user + " --rerun --geotag_source " + source + " --geotag_source_path " + trace +
            " --offset_time SECONDS");
    } else if (preview.left_out("no position") > 0) {
        lines.push_back("Next: " + std::to_string(preview.left_out("no position")) +
                        " images have no position; give them a GPS trace: vorlane_tools --advanced process "
                        "--import_path " +
                        path + user + " --rerun --geotag_source gpx --geotag_source_path " + "TRACE.gpx");
    } else if (preview.left_out("not processed") > 0) {
        lines.push_back("Next: vorlane_tools process --import_path " + path + user);
    }
    // Independent of the chain above, so a report can end with two hints: one to repair images
    // left out, and one to check and upload what is ready.
    if (!ready.empty() && !(args.sent && args.dry_run)) {
        lines.push_back("Next: vorlane_tools --advanced preview --import_path " + path +
                        " --html preview.html to check them on a map, then vorlane_tools upload --import_path " +
                        path);
    } else if (args.sent && preview.left_out("not written") == 0 && preview.left_out("not processed") == 0 &&
               preview.left_out("no position") == 0 && preview.left_out("outside the trace") == 0) {
        // Needs args.sent and a zero count for each of the four reasons tested. Images left out
        // for other reasons, such as duplicates, do not hold this line back.
        lines.push_back("Nothing left to upload.");
    }
    return lines;
}

// All lines are composed before the first is printed, so an exception while building the summary
// leaves no partial report on the console.
void print_run_summary(const RunSummaryArgs& args) {
    for (const std::string& line : run_summary_lines(args)) print_line(line);
}

}  // namespace vorlane
