#pragma once
// How often the pages' web process may end unexpectedly (a crash, the memory limit) before
// the program gives up loading its pages again: a web process that dies at once each time
// would otherwise be started and lost in a loop.
#include <chrono>
#include <cstddef>
#include <deque>

namespace shell {

class PageProcessDeaths {
 public:
  using Clock = std::chrono::steady_clock;
  // The program ends at the `limit`-th end within `span`: three within a minute.
  static constexpr std::size_t kLimit = 3;
  static constexpr Clock::duration kSpan = std::chrono::minutes(1);

  explicit PageProcessDeaths(std::size_t limit = kLimit, Clock::duration span = kSpan) : limit_(limit), span_(span) {}

  // Notes one end at `now` (the times noted never go back); true when it is the `limit`-th
  // within the span, counting it: an end counts until `span` has passed since it.
  bool note(Clock::time_point now);
  // The ends that count at the last one noted.
  std::size_t recent() const { return recent_.size(); }

 private:
  std::size_t limit_;
  Clock::duration span_;
  std::deque<Clock::time_point> recent_;
};

}  // namespace shell
