#include "log_store/import_path_lock.hpp"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error.hpp"
#include "base/file_io.hpp"
#include "base/path_parts.hpp"
#include "log_store/log_folder_index.hpp"
#include "log_store/processing.hpp"

namespace vorlane {
namespace {

constexpr const char* LOCK_FILE = "run.lock";
// How often the lock is tried again when the run that held it removes its file in between.
constexpr int ATTEMPTS = 10;

std::system_error lock_error(const std::string& what, const std::string& path, int error = errno) {
    return std::system_error(error, std::generic_category(), what + " " + path);
}

// Whether the open file is the one the path names: a run that ends removes its lock file, and a lock
// taken on a file removed meanwhile keeps nobody out.
bool still_named(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

ImportPathLock::ImportPathLock(const std::optional<std::string>& folder, bool verbose) {
    if (!folder || folder->empty() || !is_folder_following_links(*folder)) return;
    const std::string import_path = absolute_path(*folder);
    program_folder_ = join_path(import_path, PROGRAM_FOLDER);
    path_ = join_path(program_folder_, LOCK_FILE);
    for (int attempt = 1;; ++attempt) {
        // A folder this user cannot write to is written by no run of this user: the steps report it.
        const auto unwritable = [](int error) { return error == EACCES || error == EPERM || error == EROFS; };
        std::error_code made;
        std::filesystem::create_directories(program_folder_, made);
        if (made && unwritable(made.value())) return;
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            if (errno == ENOENT && attempt < ATTEMPTS) continue;  // its folder went with the last holder
            if (unwritable(errno)) return;
            throw lock_error("cannot open", path_);
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            if (error != EWOULDBLOCK) throw lock_error("cannot lock", path_, error);
            print_error("Error, another run is working on import path " + import_path + " (it holds " + path_ +
                        "); wait for it to end, or stop it, and try again, exiting...");
            throw RunStopped();
        }
        if (still_named(fd_, path_)) break;
        ::close(fd_);
        fd_ = -1;
        if (attempt == ATTEMPTS) throw lock_error("cannot lock", path_, EAGAIN);
    }
    try {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) throw lock_error("cannot read", path_);
        // A mark left behind: the run that made it was killed, or the machine stopped under it.
        if (info.st_size > 0) remove_temporary_files_of_dead_runs(import_path, verbose);
        // The mark reaches the disk before anything else is written, so that it survives a stopped machine.
        const std::string mark = std::to_string(::getpid()) + "\n";
        if (::pwrite(fd_, mark.data(), mark.size(), 0) != static_cast<ssize_t>(mark.size()) ||
            ::ftruncate(fd_, static_cast<off_t>(mark.size())) != 0 || ::fdatasync(fd_) != 0)
            throw lock_error("cannot write", path_);
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    start_log_folder_index();
}

ImportPathLock::~ImportPathLock() {
    if (fd_ < 0) return;
    stop_log_folder_index();
    // A run that ends, well or with an error it reports, has removed its temporary files: it leaves no
    // mark, and no program folder it made only for the lock.
    ::unlink(path_.c_str());
    ::rmdir(program_folder_.c_str());
    ::close(fd_);  // releases the lock
}

}  // namespace vorlane
