#pragma once
// Text from bytes that should be UTF-8 but may not be (file names, paths from the system).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD (one per maximal invalid
// subpart, as the Unicode standard recommends).
std::string utf8_lossy(std::string_view bytes);

// True when `bytes` is valid UTF-8 throughout.
bool is_utf8(std::string_view bytes);

// Decodes the sequence that starts at bytes[i] (i < bytes.size()) into `cp`: its length,
// or 0 when it is not well formed (overlong forms, surrogates and values above U+10FFFF
// included).
std::size_t decode_utf8(std::string_view bytes, std::size_t i, std::uint32_t& cp);

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF).
void append_utf8(std::uint32_t cp, std::string& out);

}  // namespace platform
