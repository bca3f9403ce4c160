#include "shell/process_end.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace shell {
namespace {

// Only write(2) here: another thread may hold stdio's or the allocator's lock.
void say(const char* text) {
  const size_t n = std::strlen(text);
  for (size_t done = 0; done < n;) {
    const ssize_t w = ::write(STDERR_FILENO, text + done, n - done);
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

int on_display_lost(Display*) {
  say("the X display's connection is lost; ending\n");
  ::_exit(1);
}

}  // namespace

void end_with_the_display() {
  XSetIOErrorHandler(on_display_lost);
  // A write to a display that is gone then fails with EPIPE, which Xlib reports as the loss,
  // rather than raising SIGPIPE, which would end the process by a signal rather than with
  // the code (seen once under load in the display-loss unit test: 141 for 1).
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

struct TeardownWatchdog::State {
  std::mutex mutex;
  std::condition_variable cv;
  bool dropped = false;
};

TeardownWatchdog::TeardownWatchdog(std::chrono::milliseconds limit, int code) : state_(std::make_shared<State>()) {
  // Detached and holding only its own state: nothing waits for this thread, whatever it
  // is doing when the process ends.
  std::thread([state = state_, limit, code] {
    std::unique_lock lock(state->mutex);
    if (state->cv.wait_for(lock, limit, [&] { return state->dropped; })) return;
    say("the teardown after the main loop did not end in time; ending\n");
    ::_exit(code);
  }).detach();
}

TeardownWatchdog::~TeardownWatchdog() {
  std::lock_guard lock(state_->mutex);
  state_->dropped = true;
  state_->cv.notify_all();
}

}  // namespace shell
