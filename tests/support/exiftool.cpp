/*
 * Runs the exiftool found on PATH and parses its JSON output, and separately cuts the Exif segment
 * out of JPEG bytes held in memory. Both tag readers go through exiftool(), which notes a failed
 * run as a test failure but still returns, so they go on to parse whatever was printed.
 */
#include "support/exiftool.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace vorlane::test {

Json description_tag(const std::string& path) {
    // With -j exiftool prints an array with one object for each file, hence the [0].
    const Json tags = Json::parse(exiftool({"-j", "-ImageDescription", path}).out)[0];
    if (!tags.contains("ImageDescription")) return nullptr;
    return Json::parse(tags["ImageDescription"].get<std::string>());
}

Json exiftool_tags(std::vector<std::string> args, const std::string& path) {
    args.insert(args.begin(), "-j");
    args.push_back(path);
    Json tags = Json::parse(exiftool(args).out)[0];
    tags.erase("SourceFile");
    return tags;
}

std::string find_on_path(const std::string& program) {
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    std::string folder;
    while (std::getline(path, folder, ':')) {
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw std::runtime_error(program + " is not installed");
}

ProgramResult exiftool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {find_on_path("exiftool")};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramResult result = run_program(argv);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return result;
}

std::string without_exif_segment(const std::string& jpeg) {
    size_t p = 2;
    while (p + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[p]) == 0xFF) {
        const auto marker = static_cast<unsigned char>(jpeg[p + 1]);
        if (marker == 0xDA) break;
        // The big-endian length counts its own two bytes but not the marker, so 00 10 means 18
        // bytes in all.
        const size_t size =
            2 + (static_cast<unsigned char>(jpeg[p + 2]) << 8 | static_cast<unsigned char>(jpeg[p + 3]));
        // XMP data also uses APP1, so the signature decides.
        if (marker == 0xE1 && jpeg.compare(p + 4, 6, std::string("Exif\0\0", 6)) == 0)
            return jpeg.substr(0, p) + jpeg.substr(p + size);
        p += size;
    }
    return jpeg;
}

}  // namespace vorlane::test
