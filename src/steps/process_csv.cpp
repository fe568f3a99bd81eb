#include "steps/process_csv.hpp"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include <unistd.h>

#include "base/console.hpp"
#include "base/csv.hpp"
#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/ordered_writes.hpp"
#include "base/path_parts.hpp"
#include "base/progress_bar.hpp"
#include "exif/exif_write.hpp"
#include "log_store/processing.hpp"
#include "steps/csv_data.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

// Everything checked before the first image is touched.
struct CsvImport {
    std::vector<std::string> images;
    char delimiter = ',';
    CsvColumns columns;
    CsvTimeOptions time;
    std::optional<MetaDataSpec> meta;
};

std::optional<std::size_t> column_index(const std::optional<std::int64_t>& column) {
    if (!column) return std::nullopt;
    return static_cast<std::size_t>(*column - 1);
}

CsvImport checked_import(const ProcessCsvArgs& args) {
    if (!args.import_path || !is_folder_following_links(*args.import_path))
        throw std::runtime_error("Error, import directory " + args.import_path.value_or("") +
                                 " doesnt not exist, exiting...");
    if (!args.csv_path || !is_regular_file_following_links(*args.csv_path))
        throw std::runtime_error(
            "Error, csv file not provided or does not exist. Please specify a valid path to a csv file.");
    CsvImport import;
    import.images = get_total_file_list(*args.import_path, false);
    // Processed copies are outputs of this tool and of the description step, not photos to take rows.
    std::erase_if(import.images, is_processed_copy);
    if (import.images.empty()) throw std::runtime_error("No images found in the import path " + *args.import_path);
    if (args.gps_week_column && !args.convert_gps_time)
        throw std::runtime_error(
            "Error, in order to parse timestamp provided as a combination of GPS week and GPS seconds, you must "
            "specify timestamp column and flag --convert_gps_time, exiting...");
    if ((args.convert_gps_time || args.convert_utc_time) && !args.timestamp_column)
        throw std::runtime_error(
            "Error, if specifying a flag to convert timestamp, timestamp column must be provided, exiting...");
    for (const auto& column :
         {args.filename_column, args.timestamp_column, args.latitude_column, args.longitude_column,
          args.heading_column, args.altitude_column, args.gps_week_column}) {
        if (column && *column < 1)
            throw std::runtime_error("Error, csv column numbers start with 1, one of the columns specified is " +
                                     std::to_string(*column) + ".");
    }
    try {
        import.meta = validate_meta_data(args.meta_columns, args.meta_names, args.meta_types);
        import.delimiter = csv_delimiter(args.delimiter);
    } catch (const std::invalid_argument& bad) {
        throw std::runtime_error(bad.what());
    }
    import.columns = {column_index(args.filename_column), column_index(args.timestamp_column),
                      column_index(args.latitude_column), column_index(args.longitude_column),
                      column_index(args.heading_column),  column_index(args.altitude_column),
                      column_index(args.gps_week_column)};
    import.time = {args.convert_gps_time, args.convert_utc_time, args.time_format};
    return import;
}

// A column that no row has is a mistake in the command, not in one row: say so before any image is written.
void check_columns_exist(const CsvImport& import, const CsvTable& table, const std::string& csv_path) {
    if (table.rows.empty()) throw std::runtime_error("Error, csv file " + csv_path + " holds no data rows.");
    const std::size_t widest = table.widest_row();
    std::vector<std::size_t> wanted;
    const CsvColumns& c = import.columns;
    for (const auto& column :
         {c.filename, c.timestamp, c.latitude, c.longitude, c.heading, c.altitude, c.gps_week})
        if (column) wanted.push_back(*column);
    if (import.meta) wanted.insert(wanted.end(), import.meta->columns.begin(), import.meta->columns.end());
    for (const std::size_t column : wanted) {
        if (column >= widest)
            throw std::runtime_error("Error, csv column " + std::to_string(column + 1) +
                                     " is not in the csv file " + csv_path + ", whose rows have at most " +
                                     std::to_string(widest) + " columns.");
    }
}

std::vector<std::string> file_names_of(const CsvTable& table, std::size_t column) {
    std::vector<std::string> names;
    names.reserve(table.rows.size());
    for (const CsvRow& row : table.rows) names.push_back(column < row.fields.size() ? row.fields[column] : "");
    return names;
}

// Ends the run after the message; nothing later is touched.
[[noreturn]] void stop_at_image(const std::string& message) {
    Message() << message;
    throw RunStopped();
}

[[noreturn]] void stop_at_unwritten(const std::string& image, const std::string& error) {
    Message() << "Error, image EXIF could not be written back for image " << image;
    stop_at_image(error);
}

// The image itself, or with keep_original its processed copy.
std::string row_target(const std::string& image, bool keep_original) {
    return keep_original ? processed_images_rootpath(image) : image;
}

// What a row writes into its image.
struct RowValues {
    CsvGeotag geotag;
    Json meta_tags;
};

// The image with the row's values, left staged to be put in place with others. `utc_time`: the row's time
// is UTC (from an epoch or GPS time), not the camera's clock. `prepare_target` runs once the values are
// set, before the new file is made (with keep_original the folder of the processed copies must be there
// then). With `unwritable`, a new file that cannot be made is not reported here: its error is left there
// and nothing is returned, for the caller to report in the image's turn.
std::optional<StagedFile> stage_row(const std::string& image, const RowValues& row, bool utc_time,
                                    bool keep_original, const std::function<void()>& prepare_target = nullptr,
                                    std::string* unwritable = nullptr) {
    const CsvGeotag& values = row.geotag;
    const Json& meta_tags = row.meta_tags;
    std::optional<ExifEdit> edit;
    try {
        edit.emplace(image);
    } catch (const ExifError& error) {
        stop_at_image("Error, image EXIF could not be read for image " + image + ": " + error.what());
    }
    try {
        if (values.time) {
            edit->add_date_time_original(*values.time);
            // The camera's zone offset would claim a UTC time for the camera's local clock.
            if (utc_time) edit->remove_offset_time_original();
        }
        if (values.latitude && values.longitude && *values.latitude != 0.0 && *values.longitude != 0.0)
            edit->add_lat_lon(*values.latitude, *values.longitude);
        if (values.heading && *values.heading != 0.0) edit->add_direction(*values.heading);
        if (values.altitude && *values.altitude != 0.0) edit->add_altitude(*values.altitude);
        if (!meta_tags.empty()) edit->add_image_history(meta_tags);
        if (prepare_target) prepare_target();
        try {
            return keep_original ? edit->stage(processed_images_rootpath(image)) : edit->stage();
        } catch (const ExifError& error) {
            if (unwritable == nullptr) throw;
            *unwritable = error.what();
            return std::nullopt;
        }
    } catch (const ExifError& error) {
        stop_at_unwritten(image, error.what());
    } catch (const std::invalid_argument& error) {  // a value that an EXIF tag cannot hold
        stop_at_unwritten(image, error.what());
    } catch (const fs::filesystem_error& error) {
        stop_at_unwritten(image, error.what());
    }
}

// A processed copy from an earlier run would be taken for the image by a later upload: it goes before
// the image is written. Ends the run when it is there and cannot be removed.
void remove_processed_copy(const std::string& image) {
    const std::string copy = processed_images_rootpath(image);
    if (::unlink(copy.c_str()) != 0 && errno != ENOENT)
        stop_at_unwritten(image, "cannot remove the old processed copy " + copy);
}

}  // namespace

void process_csv(const ProcessCsvArgs& args) {
    const CsvImport import = checked_import(args);
    const std::string& csv_path = *args.csv_path;
    const CsvTable table = read_csv(csv_path, import.delimiter, args.header);
    check_columns_exist(import, table, csv_path);

    std::optional<ImageRows> rows;
    if (import.columns.filename) {
        rows.emplace(file_names_of(table, *import.columns.filename));
    } else if (args.verbose) {
        Message() << "Warning, filename column not provided, images will be aligned with the csv data in order of "
                     "the image filenames.";
    }

    ProgressBar bar("Inserting csv data in image EXIF", import.images.size());
    const bool utc_time = import.time.convert_gps_time || import.time.convert_utc_time;
    // The images are written on every core and made durable in batches, with the messages, the files and
    // the end at the first failure of a run of one image at a time.
    enum class Row : char { none, staged, unwritable, waits_for_folder };
    std::vector<Row> written(import.images.size(), Row::none);
    // The rows of the images whose folder of processed copies is not there yet: it is made in the image's
    // turn, not ahead of an image that could end the run, and the image staged then.
    std::map<std::size_t, RowValues> waiting;
    // Why the new file of an image could not be made; said in its turn, after its old copy is removed.
    std::map<std::size_t, std::string> unwritable;
    std::mutex pending_guard;
    const std::optional<WriteFailure> failure = write_in_order(
        import.images.size(),
        [&](std::size_t i) -> std::optional<StagedFile> {
            const std::string& image = import.images[i];
            const std::optional<std::size_t> row =
                rows ? rows->get_image_index(image) : (i < table.rows.size() ? std::optional(i) : std::nullopt);
            bar.advance();
            if (!row) {
                Message() << "Warning, no entry found in csv file for image " << image;
                return std::nullopt;
            }
            const CsvRow& cells = table.rows[*row];
            RowValues values{parse_csv_geotag_data(cells, import.columns, import.time, csv_path),
                             import.meta ? parse_csv_meta_data(cells, *import.meta) : Json::object()};
            if (args.keep_original && !is_folder_following_links(folder_of(processed_images_rootpath(image)))) {
                written[i] = Row::waits_for_folder;
                const std::lock_guard lock(pending_guard);
                waiting.emplace(i, std::move(values));
                return std::nullopt;
            }
            std::string error;
            std::optional<StagedFile> staged =
                stage_row(image, values, utc_time, args.keep_original, nullptr, &error);
            written[i] = staged ? Row::staged : Row::unwritable;
            if (!staged) {
                const std::lock_guard lock(pending_guard);
                unwritable.emplace(i, std::move(error));
            }
            return staged;
        },
        [&](std::size_t i, std::optional<StagedFile>& staged) {
            const std::string& image = import.images[i];
            if (written[i] == Row::staged || written[i] == Row::unwritable) remove_processed_copy(image);
            if (written[i] == Row::unwritable) {
                std::string error;
                {
                    const std::lock_guard lock(pending_guard);
                    error = unwritable.at(i);
                }
                stop_at_unwritten(image, error);
            }
            if (written[i] != Row::waits_for_folder) return;
            RowValues values;
            {
                const std::lock_guard lock(pending_guard);
                const auto entry = waiting.find(i);
                values = std::move(entry->second);
                waiting.erase(entry);
            }
            staged = stage_row(image, values, utc_time, args.keep_original, [&] {
                remove_processed_copy(image);
                const std::string folder = folder_of(processed_images_rootpath(image));
                fs::create_directories(folder);
                note_processed_images_folder_made(folder);
            });
        });
    if (failure) {
        const std::string& image = import.images[failure->item];
        stop_at_unwritten(image,
                          exif_write_error(image, row_target(image, args.keep_original), failure->error).what());
    }
    bar.finish();
}

}  // namespace vorlane
