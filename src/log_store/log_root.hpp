#pragma once
// The files of one log root: its folder, property files and status markers.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.hpp"
#include "base/staged_files.hpp"

namespace vorlane {

// Creates a folder with its parents, when missing; true when the folder was made.
bool make_folders(const std::string& path);
// The same for a log root, which the run's index of the log store may know to exist already.
bool make_log_root(const std::string& log_root);
// Whether the log root exists (following links), as anything or as a folder.
bool log_root_exists(const std::string& log_root);
bool log_root_is_folder(const std::string& log_root);
// `<log_root>/<process>.json`, the property file of a process.
std::string property_file(const std::string& log_root, std::string_view process);
// What a step records for an image: the marker "<process>_<status>" and the status of its event.
enum class ProcessStatus { success, failed };
// "success" or "failed": the status as marker names, events and JSON spell it.
const char* status_text(ProcessStatus status);
// "<process>_<status>", the name of a status marker.
std::string status_marker(std::string_view process, ProcessStatus status);
// Whether the log root holds the status marker of a process.
bool has_status(const std::string& log_root, std::string_view process, ProcessStatus status);
// Whether the log root holds one of the markers not tied to a process (DUPLICATE_MARKER, ...).
bool has_marker(const std::string& log_root, std::string_view marker);
// The time of day in UTC as history copies of markers carry it: "2021_03_04_10_11_12".
std::string marker_stamp();
// Creates a marker file, empty or holding `text`, with its history copy "<marker>_<stamp>".
void create_marker_with_history(const std::string& marker_path, const std::string& stamp,
                                std::string_view text = {});
// Replacing::nothing for a file of a log root the run knows is not there (its new file takes no permissions
// from an old one), else Replacing::maybe.
Replacing replacing_in_log_root(const std::string& path);
// Whether a processed copy of an image is there, as a regular file (following links).
bool processed_copy_exists(const std::string& copy);
// Puts staged files of log roots in place (commit_staged_files) and keeps the run's index of the log store
// up to date with what became of each; returns the error of each file, empty when it went in. `texts`, when
// given, holds the text of each file, kept for the steps that read it back.
std::vector<std::string> commit_log_files(const std::vector<StagedFile>& files,
                                          FolderFlush folder_flush = FolderFlush::Each,
                                          std::span<const std::string> texts = {});
// Creates an empty marker file in a log root: truncating an existing one, or leaving it untouched.
enum class MarkerWrite { truncate, keep };
void create_marker(const std::string& path, MarkerWrite write = MarkerWrite::truncate);
// Removes a file (of a log root, or any other) if present; true when there was one. Throws std::system_error
// when it cannot.
bool remove_if_present(const std::string& path);

}  // namespace vorlane
