#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vorlane::fuzz {

// One fuzz entry point: feeds arbitrary bytes to a reader of outside data. It swallows the errors the
// reader is meant to raise for bad input (a parse error, an EXIF error); anything else — a crash, a
// sanitizer report, an unexpected exception type — is a finding.
using Entry = void (*)(std::span<const std::uint8_t> data);

// The JPEG header walk and the EXIF structure check of the header's Exif segment.
void jpeg_header(std::span<const std::uint8_t> data);

// The EXIF reader on an image file, with every question the steps ask of it.
void exif_read(std::span<const std::uint8_t> data);

// The GPX reader on a track file.
void gpx(std::span<const std::uint8_t> data);

// The NMEA reader on a log file.
void nmea(std::span<const std::uint8_t> data);

// The credentials store reader; what it reads must write back as text that reads the same.
void credentials(std::span<const std::uint8_t> data);

// The log store's reading of a property file; what it reads must write back as text that reads the same.
void log_store_json(std::span<const std::uint8_t> data);

// The GoPro telemetry walk and the timing of its GPS points.
void gpmf(std::span<const std::uint8_t> data);

// The MP4 box walk, every box and the boxes inside it, and the BlackVue camera box with its model and its
// GPS log.
void mp4_box(std::span<const std::uint8_t> data);

// Writes `data` to a file private to this process and returns its path, for readers that take a path.
// The same file is reused by every call.
const std::string& input_file(std::span<const std::uint8_t> data);

// Keeps standard output quiet while it lives: readers print warnings for every bad line they meet.
class QuietOutput {
public:
    QuietOutput();
    ~QuietOutput();
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;
};

}  // namespace vorlane::fuzz
