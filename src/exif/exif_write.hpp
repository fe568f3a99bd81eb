#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/datetime.hpp"
#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "exif/exif_read.hpp"

namespace vorlane {

// Changes a few EXIF tags of one image and writes the image back. Only the EXIF data changes: in a
// JPEG every byte outside the EXIF segment, the compressed image data included, stays as it was.
class ExifEdit {
public:
    // Loads the image's EXIF data; throws ExifError when the file cannot be read, its EXIF data
    // cannot be decoded, or it is of a kind whose EXIF data cannot be written.
    explicit ExifEdit(const std::string& filename);
    ~ExifEdit();
    ExifEdit(const ExifEdit&) = delete;
    ExifEdit& operator=(const ExifEdit&) = delete;

    // ImageDescription: the record as one line of ASCII JSON.
    void add_image_description(const Json& data);
    // Orientation 1 to 8; any other value is reported and written as 1.
    void add_orientation(int orientation);
    // DateTimeOriginal: the time formatted with time_format, minus its last three characters (so
    // milliseconds with the default format). A time that cannot be formatted is reported and not written.
    // An image with sub-second tags gets the time's milliseconds as SubSecTimeOriginal.
    void add_date_time_original(const DateTime& date_time,
                                const std::string& time_format = "%Y:%m:%d %H:%M:%S.%f");
    // Removes OffsetTimeOriginal, for a time written from elsewhere, whose zone is not the camera's.
    void remove_offset_time_original();
    // GPS latitude and longitude with their hemisphere references; seconds carry 1/precision.
    void add_lat_lon(double lat, double lon, std::int64_t precision = 10000000);
    // ImageHistory (0x9213): the record as one line of ASCII JSON.
    void add_image_history(const Json& data);
    // GPS altitude in metres, truncated to 1/precision, with its above/below sea level reference.
    void add_altitude(double altitude, std::int64_t precision = 100);
    // GPS image direction in degrees brought into [0, 360), truncated to 1/precision.
    void add_direction(double direction, const std::string& ref = "T", std::int64_t precision = 100);

    // Writes the image with the changed EXIF data to filename, or over the opened file, through a
    // temporary file and a rename. The image data comes from the file as it was opened (a JPEG is kept
    // open from its load; another image is opened again and must still be there); written over itself, it
    // is left as it is when another program changes or replaces it meanwhile. Throws ExifError on failure.
    void write(const std::optional<std::string>& filename = std::nullopt);
    // The same new file, left staged for the caller to make durable and put in place together with
    // others (commit_staged_files). Throws ExifError on failure.
    StagedFile stage(const std::optional<std::string>& filename = std::nullopt);

private:
    void save(const std::optional<std::string>& filename, StagedFile* staged);
    // The new file staged, with the failures of the file and the library as they are thrown.
    StagedFile stage_unwrapped(const std::string& target);

    struct Metadata;  // the loaded EXIF data, in the library's own form

    std::string filename_;
    std::unique_ptr<Metadata> metadata_;
};

// The error of a failed write of `image`'s EXIF data to `target` (the image itself, or its copy), as
// ExifEdit::write throws it; for writers that put staged files in place themselves.
ExifError exif_write_error(const std::string& image, const std::string& target, const std::string& error);

}  // namespace vorlane
