#pragma once
// Keeping a window out of screenshots and screen recordings.
#include <expected>
#include <string>

namespace platform {

// Asks the system to leave the window out of captures. X11 has no such facility: the call
// reports that it is unsupported, and callers go on (the window stays visible in captures).
std::expected<void, std::string> exclude_window_from_capture(unsigned long native_window);

}  // namespace platform
