#pragma once
// The full path of the running program's file.
#include <expected>
#include <filesystem>
#include <string>

namespace platform {

// The path /proc/self/exe points at, as the kernel gives it (raw bytes). The error is the
// system's text, "{} (os error {})".
std::expected<std::filesystem::path, std::string> exe_path();

// The same path as UTF-8 text: every byte sequence that is not valid UTF-8 becomes U+FFFD.
std::expected<std::string, std::string> exe_path_text();

}  // namespace platform
