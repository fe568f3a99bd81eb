#pragma once

namespace vorlane {

inline constexpr const char* VERSION = "0.7.2";

}  // namespace vorlane
