#pragma once

// The few places where Exiv2 0.27 and 0.28 differ in what the EXIF units use. Everything else of the
// library's interface is the same in both series; code that needs one of these goes through here.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include <exiv2/exiv2.hpp>

namespace vorlane {

// The directory an entry belongs to: an int in 0.27, the scoped enum IfdId in 0.28.
using ExifDirectoryId = decltype(std::declval<const Exiv2::Exifdatum&>().ifdId());

// Component `n` of an integer value (0.28 renamed toLong to toInt64).
inline std::int64_t exif_integer(const Exiv2::Value& value, std::size_t n) {
#if EXIV2_TEST_VERSION(0, 28, 0)
    return value.toInt64(n);
#else
    return value.toLong(static_cast<long>(n));
#endif
}

// The bytes of a buffer (0.28 made its pointer and size private).
inline std::string_view exif_buffer_bytes(const Exiv2::DataBuf& buffer) {
#if EXIV2_TEST_VERSION(0, 28, 0)
    return {reinterpret_cast<const char*>(buffer.c_data()), buffer.size()};
#else
    return {reinterpret_cast<const char*>(buffer.pData_), static_cast<std::size_t>(buffer.size_)};
#endif
}

// Whether the JPEG encoder erases from the data it is given the entries it leaves out of an EXIF block
// too large for one segment (0.28 does; 0.27 takes the data as const).
inline constexpr bool EXIF_ENCODER_ERASES_DROPPED = EXIV2_TEST_VERSION(0, 28, 0);

}  // namespace vorlane
