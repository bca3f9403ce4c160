/*
 * Writes whole lines under stdout's stream lock, so concurrent callers' lines stay separate.
 */
#include "platform/console.h"

#include <cstdio>

namespace platform {

void print_line(std::string_view line) {
  flockfile(stdout);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  funlockfile(stdout);
}

}  // namespace platform
