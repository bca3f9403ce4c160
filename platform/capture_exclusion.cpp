/*
 * Refuses every request to hide a window from screen capture, whatever the window.
 */
#include "platform/capture_exclusion.h"

namespace platform {

std::expected<void, std::string> exclude_window_from_capture(unsigned long) {
  return std::unexpected(std::string("exclusion from screen capture is not supported on X11"));
}

}  // namespace platform
