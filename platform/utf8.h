#pragma once
// Text from bytes that should be UTF-8 but may not be (file names, paths from the system).
#include <string>
#include <string_view>

namespace platform {

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD (one per maximal invalid
// subpart, as the Unicode standard recommends).
std::string utf8_lossy(std::string_view bytes);

// True when `bytes` is valid UTF-8 throughout.
bool is_utf8(std::string_view bytes);

}  // namespace platform
