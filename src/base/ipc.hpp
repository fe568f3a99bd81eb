#pragma once

#include <string>
#include <string_view>

#include "base/json_format.hpp"

namespace vorlane::ipc {

// Writes the event {"type": type, "payload": payload} to the parent's channel (the descriptor named by
// NODE_CHANNEL_FD), one write per event. Does nothing when there is no channel. A failed write prints
// the "IPC error for: " and "Error: " lines and the program goes on.
void send(std::string_view type, const Json& payload);
void send_error(std::string_view message);

// The bytes written for one event: the compact JSON text and the line separator, preceded on Windows
// by a 16-byte header (the number 1 and the message length, both unsigned 64-bit little-endian).
std::string frame_message(const Json& message, bool windows_framing);

// The channel descriptor, read from NODE_CHANNEL_FD at the first call; -1 when there is none.
int channel_fd();

}  // namespace vorlane::ipc
