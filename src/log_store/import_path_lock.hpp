#pragma once

#include <optional>
#include <string>

namespace vorlane {

// Keeps other runs of the program off an import path while this one writes under it: an advisory lock on
// "<import path>/.vorlane/run.lock", held as long as the object lives. The file holds the id of the run
// that holds it and is removed when that run ends; a run that finds it left by a run that was killed
// first removes the temporary files that dead runs left anywhere under the import path.
class ImportPathLock {
public:
    // Takes the lock of the folder; no lock when the folder is absent or missing (the steps report that).
    // When another run holds the lock, reports "Error, another run ..." and throws RunStopped, before
    // anything under the folder has changed.
    ImportPathLock(const std::optional<std::string>& folder, bool verbose);
    ~ImportPathLock();
    ImportPathLock(const ImportPathLock&) = delete;
    ImportPathLock& operator=(const ImportPathLock&) = delete;

private:
    std::string program_folder_;
    std::string path_;
    int fd_ = -1;
};

}  // namespace vorlane
