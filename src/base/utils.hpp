#pragma once

#include <string>
#include <string_view>

namespace vorlane {

// Text of a file path for events and messages: valid UTF-8 is returned unchanged, other bytes are read
// as Windows-1252; when that fails too, "cannot decode string: <value>" is printed and invalid bytes
// become U+FFFD.
std::string force_decode(std::string_view bytes);

// A random (version 4) UUID in its canonical lower-case form, 36 characters.
std::string new_uuid4();

}  // namespace vorlane
