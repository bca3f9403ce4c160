#pragma once
// The main thread's longest stall: a 1 ms GLib timeout on the main loop notes how late it
// runs while a measurement is on. Attach it on the main thread; begin and end a
// measurement from any thread.
#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace bench {

class StallProbe {
 public:
  using Clock = std::chrono::steady_clock;

  // On the main thread, once; the probe must outlive the main loop.
  void attach() {
    last_tick_ = Clock::now();
    g_timeout_add(1, &StallProbe::tick, this);
  }
  void begin() {
    max_stall_us_ = 0;
    measuring_ = true;
  }
  // The longest stall since begin(), in milliseconds.
  double end_ms() {
    measuring_ = false;
    return static_cast<double>(max_stall_us_.load()) / 1000.0;
  }

 private:
  static gboolean tick(gpointer data) {
    auto* self = static_cast<StallProbe*>(data);
    const auto now = Clock::now();
    if (self->measuring_.load(std::memory_order_relaxed)) {
      const auto late =
          std::chrono::duration_cast<std::chrono::microseconds>(now - self->last_tick_) - std::chrono::milliseconds(1);
      std::int64_t prev = self->max_stall_us_.load(std::memory_order_relaxed);
      while (late.count() > prev && !self->max_stall_us_.compare_exchange_weak(prev, late.count())) {
      }
    }
    self->last_tick_ = now;
    return G_SOURCE_CONTINUE;
  }

  std::atomic<bool> measuring_{false};
  std::atomic<std::int64_t> max_stall_us_{0};
  Clock::time_point last_tick_;  // main thread only
};

}  // namespace bench
