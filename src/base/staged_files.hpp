#pragma once

#include <string>
#include <vector>

#include "base/file_io.hpp"

namespace vorlane {

// Makes the staged files durable and puts them in place, with one flush for all of them instead of one
// each: every file system holding them is flushed once, then each file is renamed over its target, then
// each folder holding targets is flushed once, so that after a crash every target is either its old
// file or the complete new one. Returns, in the order of `files`, what went wrong with each (empty when
// nothing did); a file that was not put in place has its temporary file removed. A file made from the one
// it replaces is not put in place when its path no longer names that file as it was read.
// With FolderFlush::None the folders are not flushed: for files whose renames may reach the disk with the
// file system's next flush (records that each have a folder of their own, where a flush per folder would
// cost one per file).
// With AfterFailure::stop, the files after the first one that cannot be put in place are not put in place
// either (their temporary files are removed), for writers that end at the first failure, as a loop of one
// file at a time does.
enum class FolderFlush { Each, None };
enum class AfterFailure { go_on, stop };
std::vector<std::string> commit_staged_files(const std::vector<StagedFile>& files,
                                             FolderFlush folder_flush = FolderFlush::Each,
                                             AfterFailure after_failure = AfterFailure::go_on);

// Removes the temporary file of a staged file that is not to be committed.
void discard_staged_file(const StagedFile& file);

}  // namespace vorlane
