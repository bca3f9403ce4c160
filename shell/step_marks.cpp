#include "shell/step_marks.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace shell {

double monotonic_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

bool step_marks_on() {
  static const bool on = std::getenv("OMBRA_STEP_MARKS") != nullptr;
  return on;
}

void mark_step_text(std::string_view name, std::string_view detail) {
  const double ms = monotonic_ms();
  // One write per line: marks from several threads never interleave within a line.
  char line[256];
  const int n = std::snprintf(line, sizeof line, "step %.*s%s%.*s %.3f\n", static_cast<int>(name.size()), name.data(),
                              detail.empty() ? "" : ":", static_cast<int>(detail.size()), detail.data(), ms);
  if (n <= 0) return;
  std::size_t size = static_cast<std::size_t>(n);
  if (size >= sizeof line) {  // cut short: still one whole line
    size = sizeof line - 1;
    line[size - 1] = '\n';
  }
  std::fwrite(line, 1, size, stderr);
  std::fflush(stderr);
}

}  // namespace shell
