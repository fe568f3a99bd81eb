/*
 * Hands path-based readers their bytes through one per-process file, and mutes std::cout through
 * its stream state.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "fuzz_entries.hpp"

namespace vorlane::fuzz {

const std::string& input_file(std::span<const std::uint8_t> data) {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/vorlane_fuzz_input_" + std::to_string(::getpid());
    }();
    // Truncation drops the previous input, so a shorter one leaves no stale tail.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write the fuzz input file " + path);
    std::size_t written = 0;
    while (written < data.size()) {
        // A write may take only part, so the next starts at the offset reached.
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return path;
}

// While badbit is set, insertions write nothing.
QuietOutput::QuietOutput() { std::cout.setstate(std::ios::badbit); }

QuietOutput::~QuietOutput() { std::cout.clear(); }

}  // namespace vorlane::fuzz
