#include "base/staged_files.hpp"

#include <cerrno>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/path_parts.hpp"

namespace vorlane {
namespace {

std::string failure(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// Flushes a file or folder, or with `whole_file_system` the file system holding it; an error text or empty.
std::string flush(std::string path, bool whole_file_system) {
    if (path.empty()) path = ".";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure("cannot open", path, errno);
    const int flushed = whole_file_system ? ::syncfs(fd) : ::fsync(fd);
    const int error = errno;
    ::close(fd);
    return flushed == 0 ? std::string() : failure("cannot flush", path, error);
}

}  // namespace

std::vector<std::string> commit_staged_files(const std::vector<StagedFile>& files, FolderFlush folder_flush,
                                             AfterFailure after_failure) {
    std::vector<std::string> errors(files.size());
    // A flush of a whole file system costs about what a flush of one file does: one stands for many.
    std::map<dev_t, std::string> file_systems;  // a folder of staged files on each file system
    std::vector<dev_t> device(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat info {};
        if (::stat(files[i].temporary.c_str(), &info) != 0) {
            errors[i] = failure("cannot find", files[i].temporary, errno);
            continue;
        }
        device[i] = info.st_dev;
        file_systems.emplace(info.st_dev, folder_of(files[i].temporary));
    }
    std::map<dev_t, std::string> flush_errors;
    if (files.size() == 1 && errors[0].empty()) {
        flush_errors[device[0]] = flush(files[0].temporary, false);
    } else {
        for (const auto& [id, folder] : file_systems) flush_errors[id] = flush(folder, true);
    }

    std::map<std::string, dev_t> folders;  // the folders of the files put in place
    bool failed = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (errors[i].empty() && failed && after_failure == AfterFailure::stop)
            errors[i] = "not put in place, as a file before it could not be";
        if (errors[i].empty()) errors[i] = flush_errors[device[i]];
        if (errors[i].empty() && files[i].replaces && identity_of(files[i].path) != files[i].replaces)
            errors[i] = files[i].path +
                        " was changed by another program while it was being written; it is left as "
                        "it is";
        if (errors[i].empty() && ::rename(files[i].temporary.c_str(), files[i].path.c_str()) != 0)
            errors[i] = failure("cannot replace", files[i].path, errno);
        if (!errors[i].empty()) {
            discard_staged_file(files[i]);
            failed = true;
            continue;
        }
        folders.emplace(folder_of(files[i].path), device[i]);
    }
    if (folder_flush == FolderFlush::None) return errors;
    // The renames are on the disk once the folders holding them are.
    std::map<dev_t, std::size_t> folders_on;
    for (const auto& [folder, id] : folders) ++folders_on[id];
    std::map<dev_t, std::string> folder_errors;
    for (const auto& [folder, id] : folders) {
        if (folders_on[id] == 1)
            folder_errors[id] = flush(folder, false);
        else if (!folder_errors.contains(id))
            folder_errors[id] = flush(folder, true);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (errors[i].empty()) errors[i] = folder_errors[device[i]];
    }
    return errors;
}

void discard_staged_file(const StagedFile& file) { ::unlink(file.temporary.c_str()); }

}  // namespace vorlane
