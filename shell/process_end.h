#pragma once
// The process ends promptly whatever it is doing: when its X display goes, and when the
// teardown after the main loop hangs. Neither path runs static destructors or atexit
// handlers, which may wait on a worker thread that never returns.
#include <chrono>
#include <memory>

namespace shell {

// Ends the process with code 1 as soon as Xlib reports the display's connection lost, on
// whichever thread sees it, also when a write to it is the first to fail (SIGPIPE is
// ignored from then on). Call once the toolkit has opened the display (it sets a handler of
// its own that exits through atexit).
void end_with_the_display();

// Ends the process with `code` unless it is dropped within `limit`. Held over the teardown
// after the main loop: stopping the facilities and the web processes must not hold the exit.
class TeardownWatchdog {
 public:
  TeardownWatchdog(std::chrono::milliseconds limit, int code);
  ~TeardownWatchdog();
  TeardownWatchdog(const TeardownWatchdog&) = delete;
  TeardownWatchdog& operator=(const TeardownWatchdog&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace shell
