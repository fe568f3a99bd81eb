/*
 * Replaces files so that a reader finds either the old content or the complete new one, and reads
 * and examines files. The atomic writers and the staging functions share replace_atomically, which
 * fills a temporary file beside the target and then renames it or hands it to the caller.
 * Temporary names carry the process id; temporary_file_owner reads it back and process_is_running
 * tells whether that process still exists, so left-overs can be recognised. System call failures
 * become exceptions naming the path, except in the functions that answer with an optional or a
 * bool.
 */
#include "base/file_io.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlane {
namespace {

// temporary_prefix builds names from these parts and temporary_file_owner takes them apart again,
// so the two must change together.
constexpr std::string_view TEMPORARY_MARK = ".tmp-";
constexpr std::size_t RANDOM_LETTERS = 6;
// Ends every temporary file name: random letters alone could end like an image name ("…xJpg", "…pGm")
// and have the scans take a left-over for a photo.
constexpr std::string_view TEMPORARY_FILE_END = ".tmp";

// The error number is handed in because a cleanup call such as close or unlink may overwrite errno
// before the message is built.
std::runtime_error io_error(const std::string& what, const std::string& path, int error) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

void write_whole(int fd, std::string_view data, const std::string& path) {
    size_t done = 0;
    while (done < data.size()) {
        // One call may take fewer bytes than offered, so the loop goes on from the first unwritten
        // byte. Empty data makes no call at all.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw io_error("cannot write", path, errno);
        }
        done += static_cast<size_t>(n);
    }
}

// The caller's flags decide what happens to existing content: O_TRUNC empties it, 0 leaves it
// alone.
void open_and_close(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw io_error("cannot create", path, errno);
    ::close(fd);
}

// Writes a temporary file beside `path` with `fill` and renames it over `path`.
// With `staged`, the complete temporary file is left unflushed and unrenamed, and described there.
void replace_atomically(const std::string& path, bool durable,
                        const std::function<void(int fd, const std::string& temporary)>& fill,
                        std::optional<unsigned> permissions = std::nullopt, StagedFile* staged = nullptr,
                        Replacing replacing = Replacing::maybe) {
    // The new file gets the permission bits of the one it replaces (not narrowed by the umask), or the
    // given ones; a new file gets the usual ones.
    struct stat existing {};
    // The old file is looked up only if its permissions could matter; a failed lookup is treated
    // as nothing to replace.
    const bool replaces = !permissions && replacing == Replacing::maybe && ::stat(path.c_str(), &existing) == 0;
    const std::optional<mode_t> mode = permissions ? std::optional<mode_t>(static_cast<mode_t>(*permissions))
                                       : replaces  ? std::optional<mode_t>(existing.st_mode & 07777)
                                                   : std::nullopt;
    // With a mode to copy, the file starts as 0600, so that nobody gets wider access in the moment
    // before fchmod. Without one, 0666 lets the umask decide as for an ordinary new file.
    const TemporaryFile temporary = create_temporary_file_beside(path, mode ? 0600 : 0666);
    int fd = temporary.fd;
    try {
        if (mode && ::fchmod(fd, *mode) != 0)
            throw io_error("cannot set the permissions of", temporary.path, errno);
        // The callback receives the descriptor for direct writing and the path for producers that
        // open the file themselves.
        fill(fd, temporary.path);
        // The flush must come before the rename; otherwise a crash could leave the final name on a
        // file whose data never reached the disk.
        if (durable && ::fsync(fd) != 0) throw io_error("cannot flush", temporary.path, errno);
        const int closed = ::close(fd);
        // Cleared before the result is checked, so that the handler below does not close the
        // descriptor twice. A late write error may show up only at close, hence the check.
        fd = -1;
        if (closed != 0) throw io_error("cannot write", temporary.path, errno);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.path.c_str());
        throw;
    }
    // From here on the caller owns the temporary file and has to rename or remove it.
    if (staged != nullptr) {
        *staged = {temporary.path, path, std::nullopt};
        return;
    }
    // Both names are in the same folder and so normally on one file system, where rename swaps the
    // entry in a single step.
    if (::rename(temporary.path.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.path.c_str());
        throw io_error("cannot replace", path, error);
    }
}

// The longest name a folder entry may have, in bytes.
constexpr std::size_t LONGEST_NAME = 255;

// ".<name>.tmp-<pid>-" beside `path`, the name cut so that the whole temporary name stays within
// LONGEST_NAME: a photo may carry a name of any legal length.
std::string temporary_prefix(const std::string& path) {
    // A path without a slash gets an empty folder part, which places the temporary file in the
    // current folder.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The id is asked once: the program never forks without exec.
    static const std::string pid = std::to_string(::getpid());
    const std::string owner = std::string(TEMPORARY_MARK) + pid + "-";
    // Counts the leading dot, the mark with the id, the random letters and the ending. For id 1234
    // this is 1 + 10 + 6 + 4 = 21, so the name keeps at most 234 bytes. The ending is reserved for
    // folders too, although they do not use it.
    const std::size_t rest = 1 + owner.size() + RANDOM_LETTERS + TEMPORARY_FILE_END.size();
    if (name.size() + rest > LONGEST_NAME) name.resize(LONGEST_NAME - rest);
    return folder + "." + name + owner;
}

// The cast matters for bytes above 127: isalnum is undefined for negative values other than EOF.
bool is_letter_or_digit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Appends the bytes of the open file `tail` from `offset` to its end (as it was opened) to `fd`, inside the
// kernel where it can.
void copy_tail(int fd, const std::string& temporary, const OpenFile& tail, std::size_t offset) {
    const int in = tail.fd();
    const std::string& source = tail.path();
    // The size recorded at opening sets the end of the copy, so bytes appended to the source later
    // are left out. An offset equal to the size copies nothing.
    const auto size = static_cast<std::size_t>(tail.identity().size);
    if (offset > size) throw std::runtime_error(source + " is shorter than expected");
    auto position = static_cast<off_t>(offset);
    bool in_kernel = true;
    std::vector<char> buffer;
    while (static_cast<std::size_t>(position) < size) {
        const std::size_t left = size - static_cast<std::size_t>(position);
        if (in_kernel) {
            // The kernel advances `position` itself, while the null output offset makes it write
            // at the current place of `fd`, right behind the head already written.
            const ssize_t n = ::copy_file_range(in, &position, fd, nullptr, left, 0);
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            // End of file before the recorded size means that the source was truncated meanwhile;
            // going on would produce an incomplete file.
            if (n == 0) throw std::runtime_error(source + " became shorter while it was copied");
            // These errors say that the kernel cannot copy between this pair of files; others are
            // real failures. The buffered copy takes over at `position`, so bytes already copied
            // are not repeated.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                throw io_error("cannot copy", source, errno);
            in_kernel = false;  // not across these file systems: copy through a buffer
            buffer.resize(1 << 20);
        }
        // pread leaves the descriptor's own offset alone, so the same OpenFile can be used again
        // for other reads.
        const ssize_t n = ::pread(in, buffer.data(), std::min(buffer.size(), left), position);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw io_error("cannot read", source, errno);
        if (n == 0) throw std::runtime_error(source + " became shorter while it was copied");
        write_whole(fd, std::string_view(buffer.data(), static_cast<std::size_t>(n)), temporary);
        position += n;
    }
}

FileIdentity identity_from(const struct stat& info) {
    // The modification time is folded into one count of nanoseconds: 2 s and 5 ns give 2000000005.
    // A replaced file normally differs in its inode number, an edited one in size or time.
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace

void write_file_atomically(const std::string& path, std::string_view data, bool durable,
                           std::optional<unsigned> permissions, Replacing replacing) {
    replace_atomically(
        path, durable, [&](int fd, const std::string& temporary) { write_whole(fd, data, temporary); },
        permissions, nullptr, replacing);
}

void write_file_atomically(const std::string& path, std::string_view head, const std::string& tail_source,
                           std::size_t tail_offset, bool durable) {
    // The tail may come from `path` itself: the old file is opened first and copied before the
    // rename puts the new one in its place.
    const OpenFile tail(tail_source);
    replace_atomically(path, durable, [&](int fd, const std::string& temporary) {
        write_whole(fd, head, temporary);
        copy_tail(fd, temporary, tail, tail_offset);
    });
}

// `permissions` is written only on success; for a path that cannot be examined it keeps its former
// value.
std::optional<FileIdentity> identity_of(const std::string& path, unsigned* permissions) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (permissions != nullptr) *permissions = info.st_mode & 07777;
    return identity_from(info);
}

OpenFile::OpenFile(const std::string& path) : path_(path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw io_error("cannot open", path, errno);
    struct stat info {};
    // Examining the descriptor rather than the path ensures that the checks concern the very file
    // opened. The destructor does not run when a constructor throws, so each failure below closes
    // the descriptor itself.
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        ::close(fd_);
        throw io_error("cannot read", path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        throw std::runtime_error(path + " is not a regular file");
    }
    identity_ = identity_from(info);
    permissions_ = info.st_mode & 07777;
}

OpenFile::~OpenFile() { ::close(fd_); }

// Nothing is flushed here; making the data durable and renaming the file are left to the caller.
StagedFile stage_file(const std::string& path, std::string_view data, Replacing replacing) {
    StagedFile staged;
    replace_atomically(
        path, false, [&](int fd, const std::string& temporary) { write_whole(fd, data, temporary); }, std::nullopt,
        &staged, replacing);
    return staged;
}

StagedFile stage_file(const std::string& path, std::string_view head, const OpenFile& tail_source,
                      std::size_t tail_offset) {
    StagedFile staged;
    replace_atomically(
        path, false,
        [&](int fd, const std::string& temporary) {
            write_whole(fd, head, temporary);
            copy_tail(fd, temporary, tail_source, tail_offset);
            // The disk starts writing the new file now, so that the flush of its batch finds little left
            // to write; a hint only, whose failure changes nothing.
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        },
        path == tail_source.path() ? std::optional<unsigned>(tail_source.permissions()) : std::nullopt, &staged);
    // Passes on the identity of the file that the content was taken from. The paths are compared
    // as text, so another spelling of the same path leaves this empty.
    if (path == tail_source.path()) staged.replaces = tail_source.identity();
    return staged;
}

void produce_file_atomically(const std::string& path,
                             const std::function<void(const std::string& temporary)>& produce) {
    // `produce` must leave its output in the file at the given name, since the descriptor opened
    // for it is merely closed afterwards. If it throws, the temporary file is removed and the
    // exception passes on.
    replace_atomically(path, false, [&](int, const std::string& temporary) { produce(temporary); });
}

TemporaryFile create_temporary_file_beside(const std::string& path, unsigned mode) {
    static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Seeded once a thread: opening the system's random source for every file would cost more than
    // writing a small file; the names need only be hard to guess, O_EXCL keeps them unique.
    thread_local std::mt19937_64 random{std::random_device{}()};
    // The array holds 62 characters and a terminating zero, so the last usable index is 63 - 2 =
    // 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof LETTERS - 2);
    std::string candidate;
    // Six letters give about 57 billion names, so a retry is rare. Only a name already taken leads
    // to another attempt; other errors, such as a missing folder, would fail again and are thrown
    // at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        candidate = temporary_prefix(path);
        for (std::size_t i = 0; i < RANDOM_LETTERS; ++i) candidate += LETTERS[pick(random)];
        candidate += TEMPORARY_FILE_END;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              static_cast<mode_t>(mode));
        // The caller receives the open descriptor and the file, and must close the one and rename
        // or remove the other.
        if (fd >= 0) return {fd, candidate};
        if (errno != EEXIST) throw io_error("cannot create", candidate, errno);
    }
    throw io_error("cannot create", candidate, EEXIST);
}

std::string create_temporary_folder_beside(const std::string& path) {
    // mkdtemp needs the six X at the very end and replaces them in place, so a folder name goes
    // without the ".tmp" ending that files have.
    std::string pattern = temporary_prefix(path) + std::string(RANDOM_LETTERS, 'X');
    if (::mkdtemp(pattern.data()) == nullptr) throw io_error("cannot create", pattern, errno);
    return pattern;
}

std::optional<long> temporary_file_owner(std::string_view name) {
    // ".<name>.tmp-<pid>-<six letters or digits>", and ".tmp" after them for a file
    if (name.size() > TEMPORARY_FILE_END.size() &&
        name.substr(name.size() - TEMPORARY_FILE_END.size()) == TEMPORARY_FILE_END)
        name.remove_suffix(TEMPORARY_FILE_END.size());
    // The name is taken apart from its end, because the original name in front may contain dashes
    // or the mark itself. ".a.jpg.tmp-1234-Ab3xYz.tmp" loses its ending, the letters and the dash,
    // and the digits after the last mark give 1234.
    if (name.size() < RANDOM_LETTERS + 1 || name.front() != '.') return std::nullopt;
    const std::string_view letters = name.substr(name.size() - RANDOM_LETTERS);
    if (!std::all_of(letters.begin(), letters.end(), is_letter_or_digit)) return std::nullopt;
    name.remove_suffix(RANDOM_LETTERS);
    if (name.empty() || name.back() != '-') return std::nullopt;
    name.remove_suffix(1);
    const size_t mark = name.rfind(TEMPORARY_MARK);
    // A mark at the very start leaves no room for the leading dot and the name, so
    // ".tmp-77-abcdef" is not taken for one of these files.
    if (mark == std::string_view::npos || mark == 0) return std::nullopt;
    const std::string_view digits = name.substr(mark + TEMPORARY_MARK.size());
    long pid = 0;
    // The number must use up the whole part: "12a", a value too large for long, and zero or
    // negative ids are refused.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

bool process_is_running(long pid) {
    // Zero and negative ids would make kill address process groups instead of one process.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    // Signal 0 delivers nothing and just checks for existence; EPERM means that the process exists
    // but belongs to someone else. Ids are reused, so the process found may be a later one.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> data;
    struct stat info {};
    // Checked on the open descriptor, so a pipe, a device or a file above the limit is given up
    // before anything is read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= max_size) {
        data.emplace(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        while (done < data->size()) {
            const ssize_t n = ::read(fd, data->data() + done, data->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                data.reset();
                break;
            }
            if (n == 0) break;  // shorter than it was a moment ago
            done += static_cast<std::size_t>(n);
        }
        // Cuts off the zero bytes that a file shortened during reading would leave at the end.
        if (data) data->resize(done);
    }
    ::close(fd);
    return data;
}

// Unlike read_regular_file, a file that has shrunk since it was opened is an error here, not a
// shorter result.
std::string read_file(const OpenFile& file) {
    std::string data(static_cast<std::size_t>(file.identity().size), '\0');
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pread(file.fd(), data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw io_error("cannot read", file.path(), errno);
        if (n == 0) throw std::runtime_error(file.path() + " became shorter while it was read");
        done += static_cast<std::size_t>(n);
    }
    return data;
}

std::string read_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw io_error("cannot open", path, errno);
    std::string data;
    struct stat info {};
    // The size merely reserves memory; the loop reads until end of file, so files that report size
    // 0 or are still growing are read too.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) data.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, as close may change errno.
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

// A link whose target is gone counts as missing here but as present in exists_not_following_links.
// A path that cannot be examined, for instance for lack of access, counts as missing in both.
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
