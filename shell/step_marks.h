#pragma once
// Timestamps of the steps a piece of work passes through, for timing a path across
// processes: with OMBRA_STEP_MARKS set in the environment, each mark writes the line
// "step <name> <milliseconds on the monotonic clock>" to standard error. Off, a mark costs
// one test of a flag.
#include <string_view>

namespace shell {

// Milliseconds on the monotonic clock, the clock every mark and bench trace is on.
double monotonic_ms();

bool step_marks_on();
void mark_step_text(std::string_view name, std::string_view detail = {});

inline void mark_step(std::string_view name, std::string_view detail = {}) {
  if (step_marks_on()) mark_step_text(name, detail);
}

}  // namespace shell
