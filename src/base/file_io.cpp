#include "base/file_io.hpp"

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlane {
namespace {

std::runtime_error io_error(const std::string& what, const std::string& path, int error) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

void write_whole(int fd, std::string_view data, const std::string& path) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw io_error("cannot write", path, errno);
        }
        done += static_cast<size_t>(n);
    }
}

void open_and_close(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw io_error("cannot create", path, errno);
    ::close(fd);
}

// Writes a temporary file beside `path` with `fill` and renames it over `path`.
// With `staged`, the complete temporary file is left unflushed and unrenamed, and described there.
void replace_atomically(const std::string& path, bool durable,
                        const std::function<void(int fd, const std::string& temporary)>& fill,
                        std::optional<unsigned> permissions = std::nullopt, StagedFile* staged = nullptr) {
    const std::string temporary = temporary_path_beside(path);
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat existing {};
    mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0666;
    if (permissions) {
        mode = static_cast<mode_t>(*permissions);
        ::unlink(temporary.c_str());  // a leftover of a crashed run would keep its own permissions
    }
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw io_error("cannot create", temporary, errno);
    if (permissions) ::fchmod(fd, mode);  // not narrowed by the umask either
    try {
        fill(fd, temporary);
        if (durable && ::fsync(fd) != 0) throw io_error("cannot flush", temporary, errno);
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0) throw io_error("cannot write", temporary, errno);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (staged != nullptr) {
        *staged = {temporary, path};
        return;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw io_error("cannot replace", path, error);
    }
}

// Appends the bytes of `source` from `offset` to its end to `fd`, inside the kernel where it can.
void copy_tail(int fd, const std::string& temporary, const std::string& source, std::size_t offset) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw io_error("cannot open", source, errno);
    try {
        struct stat info {};
        if (::fstat(in, &info) != 0) throw io_error("cannot read", source, errno);
        const auto size = static_cast<std::size_t>(info.st_size);
        if (offset > size) throw std::runtime_error(source + " is shorter than expected");
        auto position = static_cast<off_t>(offset);
        bool in_kernel = true;
        std::vector<char> buffer;
        while (static_cast<std::size_t>(position) < size) {
            const std::size_t left = size - static_cast<std::size_t>(position);
            if (in_kernel) {
                const ssize_t n = ::copy_file_range(in, &position, fd, nullptr, left, 0);
                if (n > 0) continue;
                if (n < 0 && errno == EINTR) continue;
                if (n == 0) throw std::runtime_error(source + " became shorter while it was copied");
                if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                    throw io_error("cannot copy", source, errno);
                in_kernel = false;  // not across these file systems: copy through a buffer
                buffer.resize(1 << 20);
            }
            const ssize_t n = ::pread(in, buffer.data(), std::min(buffer.size(), left), position);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw io_error("cannot read", source, errno);
            if (n == 0) throw std::runtime_error(source + " became shorter while it was copied");
            write_whole(fd, std::string_view(buffer.data(), static_cast<std::size_t>(n)), temporary);
            position += n;
        }
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

}  // namespace

void write_file_atomically(const std::string& path, std::string_view data, bool durable,
                           std::optional<unsigned> permissions) {
    replace_atomically(
        path, durable, [&](int fd, const std::string& temporary) { write_whole(fd, data, temporary); },
        permissions);
}

void write_file_atomically(const std::string& path, std::string_view head, const std::string& tail_source,
                           std::size_t tail_offset, bool durable) {
    replace_atomically(path, durable, [&](int fd, const std::string& temporary) {
        write_whole(fd, head, temporary);
        copy_tail(fd, temporary, tail_source, tail_offset);
    });
}

StagedFile stage_file(const std::string& path, std::string_view data) {
    StagedFile staged;
    replace_atomically(
        path, false, [&](int fd, const std::string& temporary) { write_whole(fd, data, temporary); }, std::nullopt,
        &staged);
    return staged;
}

StagedFile stage_file(const std::string& path, std::string_view head, const std::string& tail_source,
                      std::size_t tail_offset) {
    StagedFile staged;
    replace_atomically(
        path, false,
        [&](int fd, const std::string& temporary) {
            write_whole(fd, head, temporary);
            copy_tail(fd, temporary, tail_source, tail_offset);
        },
        std::nullopt, &staged);
    return staged;
}

void produce_file_atomically(const std::string& path,
                             const std::function<void(const std::string& temporary)>& produce) {
    replace_atomically(path, false, [&](int, const std::string& temporary) { produce(temporary); });
}

std::string temporary_path_beside(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".tmp-" + std::to_string(::getpid());
}

std::string read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw io_error("cannot open", path, errno);
    std::string data;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) data.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throw io_error("cannot read", path, error);
        }
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

void create_empty_file(const std::string& path) { open_and_close(path, O_TRUNC); }

void ensure_file_exists(const std::string& path) { open_and_close(path, 0); }

bool exists_following_links(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool exists_not_following_links(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool is_folder_following_links(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_regular_file_following_links(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace vorlane
