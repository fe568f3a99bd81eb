#pragma once

#include <string_view>

#include "base/json_format.hpp"

namespace vorlane {

// Member names of the image description and of the step records merged into it. They are data that
// the steps write, the EXIF reader checks and the upload reads, so each is spelt here once.
inline constexpr const char* VOR_CAPTURE_TIME = "VORCaptureTime";
inline constexpr const char* VOR_LATITUDE = "VORLatitude";
inline constexpr const char* VOR_LONGITUDE = "VORLongitude";
inline constexpr const char* VOR_ALTITUDE = "VORAltitude";
inline constexpr const char* VOR_COMPASS_HEADING = "VORCompassHeading";
inline constexpr const char* TRUE_HEADING = "TrueHeading";
inline constexpr const char* MAGNETIC_HEADING = "MagneticHeading";
inline constexpr const char* VOR_SEQUENCE_UUID = "VORSequenceUUID";
inline constexpr const char* VOR_PHOTO_UUID = "VORPhotoUUID";
inline constexpr const char* VOR_ORIENTATION = "VOROrientation";
inline constexpr const char* VOR_DEVICE_MAKE = "VORDeviceMake";
inline constexpr const char* VOR_DEVICE_MODEL = "VORDeviceModel";
inline constexpr const char* VOR_META_TAGS = "VORMetaTags";
inline constexpr const char* VOR_GPS_ACCURACY_METERS = "VORGPSAccuracyMeters";
inline constexpr const char* VOR_CAMERA_UUID = "VORCameraUUID";
inline constexpr const char* VOR_FILENAME = "VORFilename";
inline constexpr const char* VOR_ORGANIZATION_KEY = "VOROrganizationKey";
inline constexpr const char* VOR_PRIVATE = "VORPrivate";
inline constexpr const char* VOR_SETTINGS_USER_KEY = "VORSettingsUserKey";
inline constexpr const char* VOR_SETTINGS_USERNAME = "VORSettingsUsername";

// The members an image description needs, non-empty, before its image can be uploaded.
inline constexpr std::string_view UPLOAD_REQUIRED_MEMBERS[] = {VOR_CAPTURE_TIME, VOR_LATITUDE, VOR_LONGITUDE,
                                                               VOR_SEQUENCE_UUID, VOR_SETTINGS_USER_KEY};

// The VORCompassHeading record: one heading in degrees, as the true and the magnetic heading.
Json heading_record(double heading);

}  // namespace vorlane
