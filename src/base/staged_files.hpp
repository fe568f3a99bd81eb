#pragma once

#include <string>
#include <vector>

#include "base/file_io.hpp"

namespace vorlane {

// Makes the staged files durable and puts them in place, with one flush for all of them instead of one
// each: every file system holding them is flushed once, then each file is renamed over its target, then
// each folder holding targets is flushed once, so that after a crash every target is either its old
// file or the complete new one. Returns, in the order of `files`, what went wrong with each (empty when
// nothing did); a file that was not put in place has its temporary file removed.
std::vector<std::string> commit_staged_files(const std::vector<StagedFile>& files);

// Removes the temporary file of a staged file that is not to be committed.
void discard_staged_file(const StagedFile& file);

}  // namespace vorlane
