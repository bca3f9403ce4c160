#pragma once
// Running work on the GTK main thread (the event loop) from any thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <type_traits>

namespace shell {

bool on_main_thread();
// Records the calling thread as the main thread; called once when the shell starts.
void mark_main_thread();
// Queues `fn` on the main loop; runs it when the loop next turns. Everything posted, from
// any thread, goes through one queue and runs in the order posted. Answers the number of
// tasks posted so far, this one included.
std::uint64_t post_to_main(std::function<void()> fn);
// Queues `fn` like post_to_main, but lets it wait until `due` while it is the last task in
// the queue: whatever is posted after it sends it on at once, ahead of itself. Work that
// may gather more before it runs (a batch of events) waits this way without ever being
// overtaken.
std::uint64_t post_to_main_by(std::chrono::steady_clock::time_point due, std::function<void()> fn);
// On the main thread with nothing queued there, runs `fn` at once: the order is that of
// posting it, without waiting for the loop to turn. Otherwise posts it.
void run_or_post_to_main(std::function<void()> fn);
// The number of tasks posted so far.
std::uint64_t posted_to_main();
// False once the main loop has ended: work posted then would never run.
bool main_loop_running();
void set_main_loop_running(bool running);

// Runs `fn` on the main thread and waits for its result; runs it at once when called on the
// main thread. Answers nothing when the main loop has already ended.
template <class F>
auto run_on_main_sync(F&& fn)
    -> std::optional<std::conditional_t<std::is_void_v<std::invoke_result_t<F>>, bool, std::invoke_result_t<F>>> {
  using R = std::invoke_result_t<F>;
  if (on_main_thread()) {
    if constexpr (std::is_void_v<R>) {
      fn();
      return true;
    } else {
      return fn();
    }
  }
  if (!main_loop_running()) return std::nullopt;
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
  auto result = task->get_future();
  post_to_main([task] { (*task)(); });
  // A loop that ends before running the task drops it, which breaks the promise.
  try {
    if constexpr (std::is_void_v<R>) {
      result.get();
      return true;
    } else {
      return result.get();
    }
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

}  // namespace shell
