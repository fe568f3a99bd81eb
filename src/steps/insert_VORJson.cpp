#include "steps/insert_VORJson.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "base/capture_time.hpp"
#include "base/console.hpp"
#include "base/datetime.hpp"
#include "base/description_record.hpp"
#include "base/file_io.hpp"
#include "base/ordered_executor.hpp"
#include "base/path_parts.hpp"
#include "base/progress_bar.hpp"
#include "base/staged_files.hpp"
#include "base/utils.hpp"
#include "exif/exif_read.hpp"
#include "exif/exif_write.hpp"
#include "log_store/processing.hpp"
#include "log_store/step_import_path.hpp"
#include "steps/exif_overwrites.hpp"
#include "steps/image_description.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

// One load of the image and one new file for the overwrites and the description together, left staged;
// absent when there is nothing to write. With keep_original both go to the processed copy, so the
// original file is never written. `folders` guards the creation of the copies' folders across threads.
std::optional<StagedFile> stage_image(const std::string& image, const Json& description,
                                      const InsertVORJsonArgs& args, std::mutex& folders) {
    const ExifOverwrites overwrites{args.overwrite_all_EXIF_tags, args.overwrite_EXIF_time_tag,
                                    args.overwrite_EXIF_gps_tag, args.overwrite_EXIF_direction_tag,
                                    args.overwrite_EXIF_orientation_tag};
    const bool insert = !args.skip_EXIF_insert;
    ExifEdit edit(image);  // also with nothing to write, so that an unreadable image is reported
    set_overwritten_tags(edit, description, overwrites);
    if (insert) edit.add_image_description(description);
    if (!insert && !overwrites.any()) return std::nullopt;

    const std::string copy = processed_images_rootpath(image);
    // A copy left from an earlier run would carry an outdated description.
    if (insert && indexed_processed_copy(copy) != false && ::unlink(copy.c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error("cannot remove the processed copy " + copy);
    if (!args.keep_original) return edit.stage();
    {
        const std::lock_guard lock(folders);
        fs::create_directories(fs::path(copy).parent_path());
        note_processed_images_folder_made(folder_of(copy));
    }
    return edit.stage(copy);
}

// The description a run killed after writing the image, but before recording it, left behind: the one
// in the property file, when the image (or its processed copy) carries exactly that one.
std::optional<Json> description_written_before(const std::string& image, const InsertVORJsonArgs& args) {
    const std::string log_root = log_rootpath(image);
    const std::string recorded = property_file(log_root, IMAGE_DESCRIPTION_PROCESS);
    if (args.skip_EXIF_insert || !has_marker(log_root, name_of(recorded)) ||
        has_status(log_root, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::success))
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

// The work on one image of a batch, kept until its result is recorded in the order of the images.
struct Insertion {
    bool duplicate = false;
    bool written_before = false;  // a killed run wrote the image and did not record it
    std::optional<Json> description;
    std::string property_text;  // the description as its property file holds it
    Said said;                  // what the work on the image said, said when its result is recorded
    std::optional<StagedFile> staged;
    bool unwritten = false;
    std::exception_ptr error;  // what stops the run at this image
    RecordedResult recorded;
};

void note_write_failure(Insertion& insertion, const std::string& what) {
    insertion.said.text(Stream::err, "Failed to overwrite EXIF: " + what + "\n");
    insertion.unwritten = true;
}

// A batch of images on its way: the work on each image and the new files staged for them.
struct Batch {
    std::vector<std::string> images;
    std::vector<Insertion> work;
    std::vector<StagedFile> staged;
    std::vector<std::size_t> owner;  // the index of the image of each staged file
};

// The index of the first image whose work stopped with an error, or the batch's size.
std::size_t first_error(const Batch& batch) {
    std::size_t i = 0;
    while (i < batch.work.size() && !batch.work[i].error) ++i;
    return i;
}

// What the image needs: nothing for a duplicate or an image a killed run already wrote, else its
// description and the text of its property file.
void assemble(const std::string& image, Insertion& insertion, const InsertVORJsonArgs& args) {
    insertion.duplicate = is_duplicate(image);
    if (insertion.duplicate) return;
    if ((insertion.description = description_written_before(image, args))) {
        insertion.written_before = true;
        return;
    }
    std::ostringstream warnings;
    insertion.description = get_final_vorlane_image_description(log_rootpath(image), image, warnings);
    insertion.said.text(Stream::err, warnings.str());
    if (insertion.description) insertion.property_text = property_text(*insertion.description);
}

// Assembles the descriptions of a batch of images and saves their property files, then builds their new
// files, left staged, all on every core. The property file is saved before the image is put in place
// (commit_batch), and the success marker after (record_batch): a run killed at any moment leaves each
// image as it was, or carrying the description its property file records. An error stops the batch at
// its image: the images before it keep their property files, nothing is staged, and the batch is left
// for stop_at_error().
Batch prepare_batch(std::vector<std::string> images, const InsertVORJsonArgs& args) {
    Batch batch;
    batch.images = std::move(images);
    batch.work.resize(batch.images.size());
    run_in_order(batch.images.size(), [&](std::size_t i) {
        const SpeakTo into(&batch.work[i].said);
        try {
            assemble(batch.images[i], batch.work[i], args);
        } catch (...) {
            batch.work[i].error = std::current_exception();
        }
    });
    const std::size_t assembled = first_error(batch);

    const bool stage = assembled == batch.images.size();
    std::mutex folders;
    run_in_order(assembled, [&](std::size_t i) {
        Insertion& insertion = batch.work[i];
        // The messages of the writing itself (for values it cannot write) are said in the image's turn.
        const SpeakTo into(&insertion.said);
        if (!insertion.description || insertion.written_before) return;
        try {
            const std::string recorded = property_file(log_rootpath(batch.images[i]), IMAGE_DESCRIPTION_PROCESS);
            write_file_atomically(recorded, insertion.property_text, false, std::nullopt,
                                  replacing_in_log_root(recorded));
            note_file_written(recorded, insertion.property_text);
        } catch (...) {
            insertion.error = std::current_exception();
            return;
        }
        if (!stage) return;
        try {
            insertion.staged = stage_image(batch.images[i], *insertion.description, args, folders);
        } catch (const std::runtime_error& error) {  // the image or its copy cannot be read or written
            note_write_failure(insertion, error.what());
        } catch (const std::invalid_argument& error) {  // a time or position that cannot be written
            note_write_failure(insertion, error.what());
        } catch (const Json::exception& error) {  // a member of another kind than the tag needs
            note_write_failure(insertion, error.what());
        }
    });
    if (first_error(batch) < batch.images.size()) {
        for (Insertion& insertion : batch.work) {
            if (insertion.staged) discard_staged_file(*insertion.staged);
            insertion.staged.reset();
        }
        return batch;
    }
    for (std::size_t i = 0; i < batch.work.size(); ++i) {
        if (!batch.work[i].staged) continue;
        batch.staged.push_back(*batch.work[i].staged);
        batch.owner.push_back(i);
    }
    return batch;
}

// Throws the error that stopped the preparation of a batch, once what the images up to it said is said.
void stop_at_error(Batch& batch) {
    const std::size_t stopped = first_error(batch);
    if (stopped == batch.images.size()) return;
    for (std::size_t i = 0; i <= stopped; ++i) batch.work[i].said.release();
    std::rethrow_exception(batch.work[stopped].error);
}

// Makes the batch's new files durable with one flush and puts them in place; notes the failures.
void commit_batch(Batch& batch) {
    const std::vector<std::string> errors = commit_staged_files(batch.staged);
    for (std::size_t k = 0; k < errors.size(); ++k) {
        if (errors[k].empty()) continue;
        const std::string& image = batch.images[batch.owner[k]];
        note_write_failure(batch.work[batch.owner[k]],
                           exif_write_error(image, batch.staged[k].path, errors[k]).what());
    }
}

bool succeeded(const Insertion& insertion) { return insertion.description && !insertion.unwritten; }

// Records the results of a committed batch, their markers written on every core, and prints the messages
// and sends the events in the order of its images, as an image-by-image run gives them; returns how many
// images could not be written.
std::size_t record_batch(Batch& batch, const InsertVORJsonArgs& args, ProgressBar& bar) {
    run_in_order(batch.images.size(), [&](std::size_t i) {
        Insertion& insertion = batch.work[i];
        if (insertion.duplicate) return;
        try {
            // The property file of a success was saved before the image was written.
            insertion.recorded =
                record_process_files(batch.images[i], IMAGE_DESCRIPTION_PROCESS,
                                     succeeded(insertion) ? ProcessStatus::success : ProcessStatus::failed,
                                     succeeded(insertion) ? *insertion.description : Json::object(), true);
        } catch (...) {
            insertion.error = std::current_exception();
        }
    });
    std::size_t unwritten = 0;
    for (std::size_t i = 0; i < batch.images.size(); ++i) {
        Insertion& insertion = batch.work[i];
        insertion.said.release();
        if (!insertion.duplicate) {
            if (insertion.error) std::rethrow_exception(insertion.error);
            report_process_result(batch.images[i], IMAGE_DESCRIPTION_PROCESS, insertion.recorded,
                                  succeeded(insertion) ? *insertion.description : Json::object(), args.verbose);
            if (insertion.unwritten) ++unwritten;
        }
        bar.advance();
    }
    return unwritten;
}

}  // namespace

std::size_t insert_VORJson(const InsertVORJsonArgs& args) {
    const std::string import_path = step_import_path(args.import_path, args.video_import_path);
    const auto images = get_process_file_list(import_path, IMAGE_DESCRIPTION_PROCESS, args.rerun, args.verbose,
                                              args.skip_subfolders);
    if (images.empty()) {
        print_no_images_to_run("process finalization");
    }

    ProgressBar bar("Inserting vorlane image description in image EXIF", images.size());
    // Each batch is put in place on a thread of its own while the next one is prepared: the flush and
    // the renames wait on the disk, the preparation mostly on the processor.
    std::size_t unwritten = 0;
    std::optional<Batch> committing;
    std::future<void> commit;
    const std::size_t batch_size = durable_batch_size();
    for (std::size_t begin = 0; begin < images.size(); begin += batch_size) {
        const std::size_t end = std::min(begin + batch_size, images.size());
        Batch next = prepare_batch(std::vector<std::string>(images.begin() + begin, images.begin() + end), args);
        if (commit.valid()) {
            commit.get();
            unwritten += record_batch(*committing, args, bar);
        }
        stop_at_error(next);
        committing = std::move(next);
        commit = std::async(std::launch::async, [&batch = *committing] { commit_batch(batch); });
    }
    if (commit.valid()) {
        commit.get();
        unwritten += record_batch(*committing, args, bar);
    }
    bar.finish();
    Message() << "Sub process ended";
    if (unwritten > 0)
        Message() << unwritten
                  << " images could not be written; they are recorded as failed and are taken again by the next "
                     "run.";
    return unwritten;
}

}  // namespace vorlane
