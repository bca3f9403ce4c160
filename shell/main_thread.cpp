#include "shell/main_thread.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <glib.h>

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

std::thread::id g_main_id;
std::atomic<bool> g_running{false};

struct Task {
  std::function<void()> fn;
  Clock::time_point due;  // may wait until then while nothing is queued after it
};

// The one queue of work for the main thread. Each turn of the loop that it is due runs one
// task; the next turn is asked for before that task runs, so a task that turns the loop
// itself (a nested loop) still lets the rest run.
struct Queue {
  std::mutex mutex;
  std::deque<Task> tasks;
  std::uint64_t posted = 0;
  bool turn_asked = false;                 // an idle source will run the head
  std::optional<Clock::time_point> timer;  // a timer for a waiting head is set for then

  // With the lock held.
  void ask_turn() {
    if (turn_asked) return;
    turn_asked = true;
    // Default priority, so answers and events go ahead of redraws but keep their order.
    g_idle_add_full(G_PRIORITY_DEFAULT, &Queue::on_idle, this, nullptr);
  }

  // With the lock held.
  void wait_for(Clock::time_point due) {
    if (timer && *timer <= due) return;
    timer = due;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(1, wait)), &Queue::on_timer, this,
                       nullptr);
  }

  void run_head() {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex);
      if (tasks.empty()) return;
      if (tasks.size() == 1 && tasks.front().due > Clock::now()) {
        wait_for(tasks.front().due);
        return;
      }
      fn = std::move(tasks.front().fn);
      tasks.pop_front();
      if (!tasks.empty()) ask_turn();
    }
    fn();
  }

  static gboolean on_idle(gpointer data) {
    auto* q = static_cast<Queue*>(data);
    {
      std::lock_guard lock(q->mutex);
      q->turn_asked = false;
    }
    q->run_head();
    return G_SOURCE_REMOVE;
  }

  static gboolean on_timer(gpointer data) {
    auto* q = static_cast<Queue*>(data);
    {
      std::lock_guard lock(q->mutex);
      // A later timer may stand for a head that an earlier one has already run.
      if (q->timer && *q->timer <= Clock::now()) q->timer.reset();
    }
    q->run_head();
    return G_SOURCE_REMOVE;
  }

  std::uint64_t post(std::function<void()> fn, Clock::time_point due) {
    std::lock_guard lock(mutex);
    tasks.push_back({std::move(fn), due});
    // A waiting task that is no longer the last goes on now; a lone waiting one on its time.
    if (tasks.size() == 1 && due > Clock::now())
      wait_for(due);
    else
      ask_turn();
    return ++posted;
  }
};

// Lives as long as the process: worker threads may post until the very end.
Queue& queue() {
  static auto* q = new Queue;
  return *q;
}

}  // namespace

bool on_main_thread() { return std::this_thread::get_id() == g_main_id; }
void mark_main_thread() { g_main_id = std::this_thread::get_id(); }
bool main_loop_running() { return g_running.load(); }
void set_main_loop_running(bool running) { g_running.store(running); }

std::uint64_t post_to_main(std::function<void()> fn) { return queue().post(std::move(fn), Clock::time_point::min()); }

std::uint64_t post_to_main_by(Clock::time_point due, std::function<void()> fn) {
  return queue().post(std::move(fn), due);
}

void run_or_post_to_main(std::function<void()> fn) {
  if (on_main_thread()) {
    Queue& q = queue();
    bool empty = false;
    {
      std::lock_guard lock(q.mutex);
      empty = q.tasks.empty();
    }
    if (empty) {
      fn();
      return;
    }
  }
  post_to_main(std::move(fn));
}

std::uint64_t posted_to_main() {
  Queue& q = queue();
  std::lock_guard lock(q.mutex);
  return q.posted;
}

}  // namespace shell
