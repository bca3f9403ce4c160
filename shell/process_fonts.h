#pragma once
// Font files the program carries, made known to this process's font configuration so that
// its native drawing (Pango, cairo) finds them by family name, as its pages find the same
// files through their style sheets. Nothing is installed for other programs: each file
// lives in an anonymous memory file of this process for as long as the process runs.
#include <expected>
#include <span>
#include <string>

namespace shell {

// Adds each font file (its bytes) to the current font configuration and tells Pango's
// default font map. A file that cannot be added is reported and the others are still added.
std::expected<void, std::string> add_process_fonts(std::span<const std::string> files);

}  // namespace shell
