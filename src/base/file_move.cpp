#include "base/file_move.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/file_io.hpp"
#include "base/path_parts.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

// Whether two files hold the same bytes, read a block at a time.
bool same_content(const std::string& a, const std::string& b) {
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    if (!first || !second) return false;
    std::vector<char> block_a(1 << 16), block_b(1 << 16);
    while (true) {
        first.read(block_a.data(), static_cast<std::streamsize>(block_a.size()));
        second.read(block_b.data(), static_cast<std::streamsize>(block_b.size()));
        if (first.gcount() != second.gcount()) return false;
        if (!std::equal(block_a.begin(), block_a.begin() + first.gcount(), block_b.begin())) return false;
        if (first.gcount() == 0 || !first || !second) return first.eof() && second.eof();
    }
}

// Copies a file to `target` (flushed to the disk, with the original's permissions and modification
// time) and checks the copy against the original; a copy that differs is removed and stops the run.
void copy_file_checked(const std::string& source, const std::string& target) {
    write_file_atomically(target, "", source, 0, true);
    fs::permissions(target, fs::status(source).permissions(), fs::perm_options::replace);
    fs::last_write_time(target, fs::last_write_time(source));
    if (!same_content(source, target)) {
        fs::remove(target);
        throw std::runtime_error("The copy of " + source + " at " + target +
                                 " differs from the original; the original is kept.");
    }
}

// Copies a folder into a temporary folder beside `target`, checks every file, and only then gives the
// copy its name and the original's permissions.
void copy_folder_checked(const std::string& source, const std::string& target) {
    const std::string temporary = create_temporary_folder_beside(target);
    try {
        for (const auto& entry : fs::recursive_directory_iterator(source)) {
            const std::string copy = join_path(temporary, fs::relative(entry.path(), source).string());
            if (entry.is_symlink())
                fs::copy_symlink(entry.path(), copy);
            else if (entry.is_directory())
                fs::create_directory(copy);
            else
                copy_file_checked(entry.path().string(), copy);
        }
        fs::permissions(temporary, fs::status(source).permissions(), fs::perm_options::replace);
        fs::rename(temporary, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        throw;
    }
}

}  // namespace

void move_path(const std::string& source, const std::string& target) {
    if (std::rename(source.c_str(), target.c_str()) == 0) return;
    if (errno != EXDEV)
        throw std::system_error(errno, std::generic_category(), "cannot move " + source + " to " + target);
    if (is_folder_following_links(source)) {
        copy_folder_checked(source, target);
        fs::remove_all(source);
    } else {
        copy_file_checked(source, target);
        fs::remove(source);
    }
}

}  // namespace vorlane
