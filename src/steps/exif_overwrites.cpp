/*
 * Copies chosen values of a description into an image's EXIF tags. overwrite_exif_tags opens the
 * edit, has set_overwritten_tags fill it and writes once at the end, so a missing value throws
 * before write is called.
 */
#include "steps/exif_overwrites.hpp"

#include <stdexcept>

#include "base/capture_time.hpp"
#include "base/datetime.hpp"
#include "base/description_record.hpp"
#include "exif/exif_write.hpp"

namespace vorlane {
namespace {

// The result refers into record, which must outlive it.
const Json& member(const Json& record, const char* name) {
    const auto it = record.find(name);
    if (it == record.end()) throw std::runtime_error(std::string("the description has no ") + name);
    return *it;
}

}  // namespace

void set_overwritten_tags(ExifEdit& edit, const Json& description, const ExifOverwrites& overwrites) {
    if (overwrites.time()) {
        const std::string text = member(description, VOR_CAPTURE_TIME).get<std::string>();
        edit.add_date_time_original(DateTime::strptime(text, CAPTURE_TIME_FORMAT));
    }
    if (overwrites.gps())
        edit.add_lat_lon(member(description, VOR_LATITUDE).get<double>(),
                         member(description, VOR_LONGITUDE).get<double>());
    if (overwrites.direction())
        edit.add_direction(member(member(description, VOR_COMPASS_HEADING), TRUE_HEADING).get<double>());
    // Orientation is the one value that may be absent: its tag is then not set, even when asked
    // for.
    if (overwrites.orientation() && description.contains(VOR_ORIENTATION))
        edit.add_orientation(description[VOR_ORIENTATION].get<int>());
}

void overwrite_exif_tags(const std::string& image_path, const Json& description,
                         const ExifOverwrites& overwrites) {
    ExifEdit edit(image_path);
    set_overwritten_tags(edit, description, overwrites);
    // With no switch on, nothing is written, though an image that cannot be loaded still throws
    // above.
    if (overwrites.any()) edit.write();
}

}  // namespace vorlane
