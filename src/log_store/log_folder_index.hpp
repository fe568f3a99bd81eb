#pragma once
// What the log roots of the images hold, known without asking the file system over and over.

#include <optional>
#include <string>
#include <string_view>

namespace vorlane {

// Every step asks, for each image, whether its log root exists and which markers and property files it
// holds, and the steps of one run ask the same questions again. While a run holds the lock of its import
// path no other run on that path changes the log store, so one listing of each log folder (and of each log
// root found there) answers them, kept up to date with the changes the run makes as it makes them. (Runs on
// nested import paths take different locks: they race on the same records with or without the index.)
// The index follows the markers and property files of the steps and of the upload, in log roots named by
// absolute paths. For any other name or path, for an entry that is neither a plain file nor a folder, or
// while no run holds the lock, it knows nothing and the caller asks the file system.

// Starts answering; calls nest, and the last stop forgets everything.
void start_log_folder_index();
void stop_log_folder_index();

// Whether the log root exists, as a folder; absent when not known.
std::optional<bool> indexed_log_root(const std::string& log_root);
// Whether `<log_root>/<name>` exists; absent when not known.
std::optional<bool> indexed_file(const std::string& log_root, std::string_view name);

// False when the folder of processed copies that would hold `copy` does not exist; absent otherwise.
std::optional<bool> indexed_processed_copy(const std::string& copy);

// The text of a step's property file as this run wrote it; absent when not kept. The steps of a run read
// back the records the steps before them wrote: they are kept up to a budget of memory, so that a run
// of any size holds no more than that.
std::optional<std::string> indexed_text(const std::string& path);

// Changes this run made: a log root it created, a file of a log root written or removed (by its path).
// A file written with its text has it kept (a step's property file, within the budget); without it, any
// text kept for that path is dropped.
void note_log_root_made(const std::string& log_root);
void note_file_written(const std::string& path);
void note_file_written(const std::string& path, std::string_view text);
void note_file_removed(const std::string& path);
void note_processed_images_folder_made(const std::string& folder);
// Something else changed the log root (an image moved with it): it is asked of the file system from now on.
void forget_log_root(const std::string& log_root);

}  // namespace vorlane
