#pragma once
// Lines on standard output, for the program's progress messages.
#include <string_view>

namespace platform {

// Writes `line` and a newline to standard output as one piece (lines printed from several
// threads never interleave) and flushes it, so a reader of a pipe sees it at once.
void print_line(std::string_view line);

}  // namespace platform
