#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane {

// With Replacing::nothing the caller knows that no file is at the path written, which is then not asked.
enum class Replacing { maybe, nothing };

// Writes `data` to a temporary file beside `path` and renames it over `path`, so that a crash or a
// full disk leaves either the old file or the new one, never a half-written one. With `durable` the
// data is flushed to the disk before the rename (for the users' images). Throws std::runtime_error
// naming the path on failure; the temporary file is removed then. The new file keeps the permissions
// of the one it replaces, or gets `permissions` (for example 0600) when given.
void write_file_atomically(const std::string& path, std::string_view data, bool durable = false,
                           std::optional<unsigned> permissions = std::nullopt,
                           Replacing replacing = Replacing::maybe);

// The same, writing `head` followed by the bytes of the file `tail_source` from `tail_offset` to its
// end; those are copied by the kernel where it can, without passing through this process.
void write_file_atomically(const std::string& path, std::string_view head, const std::string& tail_source,
                           std::size_t tail_offset, bool durable = false);

// What tells whether a path still names the file that was read: a file put in its place, or changed in
// place, since then differs in one of these.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;  // modification time, nanoseconds since the epoch
    bool operator==(const FileIdentity&) const = default;
};
// The identity of what the path names now (following links), or absent when nothing is there; with
// `permissions`, its permission bits go there too.
std::optional<FileIdentity> identity_of(const std::string& path, unsigned* permissions = nullptr);

// A regular file open for reading, with its identity as it was opened; closed with the object. Everything
// read through one object comes from one file, whatever is put at its path meanwhile.
class OpenFile {
public:
    // Opens without blocking (a pipe named like a file is never waited on). Throws std::runtime_error naming
    // the path when it cannot be opened or is not a regular file.
    explicit OpenFile(const std::string& path);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    const FileIdentity& identity() const { return identity_; }
    // The permission bits as it was opened.
    unsigned permissions() const { return permissions_; }

private:
    int fd_ = -1;
    std::string path_;
    FileIdentity identity_;
    unsigned permissions_ = 0;
};

// A complete new file written beside the file it is to replace, not yet flushed nor renamed over it:
// writers of many files make them durable together (commit_staged_files) instead of one by one.
struct StagedFile {
    std::string temporary;
    std::string path;
    // For a file made from the one it replaces: that file as it was read. The new file is put in place
    // only while `path` still names it, so that a change made meanwhile by another program is never lost
    // nor mixed into the new file.
    std::optional<FileIdentity> replaces;
};
// What write_file_atomically writes, left staged. Throws like it; the temporary file is removed then.
StagedFile stage_file(const std::string& path, std::string_view data, Replacing replacing = Replacing::maybe);
// With the tail read from an open file; when `path` is that file's own path, the staged file replaces it
// and takes its permissions.
StagedFile stage_file(const std::string& path, std::string_view head, const OpenFile& tail_source,
                      std::size_t tail_offset);

// The same, with the new content written by `produce` (another program, for example) to the path of the
// temporary file it is given.
void produce_file_atomically(const std::string& path,
                             const std::function<void(const std::string& temporary)>& produce);

// The whole content of a file; throws std::runtime_error naming the path when it cannot be read.
std::string read_file(const std::string& path);
std::string read_file(const OpenFile& file);

// The content of a regular file of at most `max_size` bytes, read with one open and no other probe;
// absent when the path names anything else (a folder, a pipe: never waited on), a larger file, or a
// file that cannot be read.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_size);

// A new, empty temporary file beside `path`, open for writing, named ".<name>.tmp-<pid>-<six random
// letters or digits>.tmp", the name cut short where the whole would pass the longest name a folder may
// hold (255 bytes). It is created exclusively, so nothing planted under its name (a link above all)
// is ever opened; `mode` is narrowed by the umask. Throws std::runtime_error naming the path on failure.
struct TemporaryFile {
    int fd = -1;
    std::string path;
};
TemporaryFile create_temporary_file_beside(const std::string& path, unsigned mode);

// A new private folder beside `path`, named like a temporary file.
std::string create_temporary_folder_beside(const std::string& path);

// The id of the process that made a temporary file or folder of this program, read from its name;
// absent for any other name.
std::optional<long> temporary_file_owner(std::string_view name);

// Whether a process with this id runs (as far as this user can tell).
bool process_is_running(long pid);

// Creates an empty marker file, truncating an existing one.
void create_empty_file(const std::string& path);

// Creates an empty marker file unless one exists; an existing file is left untouched.
void ensure_file_exists(const std::string& path);

// Existence tests. Following links, a link counts as what it points to, so a dangling link does not
// exist; not following them, the name itself counts, a dangling link included.
bool exists_following_links(const std::string& path);
bool exists_not_following_links(const std::string& path);
bool is_folder_following_links(const std::string& path);
bool is_regular_file_following_links(const std::string& path);

}  // namespace vorlane
