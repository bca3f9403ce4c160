#include "shell/main_thread.h"

#include <atomic>
#include <thread>

#include <glib.h>

namespace shell {
namespace {

std::thread::id g_main_id;
std::atomic<bool> g_running{false};

gboolean run_posted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool on_main_thread() { return std::this_thread::get_id() == g_main_id; }
void mark_main_thread() { g_main_id = std::this_thread::get_id(); }
bool main_loop_running() { return g_running.load(); }
void set_main_loop_running(bool running) { g_running.store(running); }

void post_to_main(std::function<void()> fn) {
  // Default priority, so answers and events go ahead of redraws but keep their order.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)), free_posted);
}

}  // namespace shell
