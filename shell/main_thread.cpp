#include "shell/main_thread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <glib.h>

namespace shell {
namespace {

std::thread::id g_main_id;
std::atomic<bool> g_running{false};
std::atomic<std::uint64_t> g_posted{0};

using Hooks = std::vector<std::pair<std::uint64_t, std::function<void()>>>;
std::mutex g_hooks_mutex;
std::shared_ptr<const Hooks> g_hooks;  // replaced, never changed in place
std::uint64_t g_next_hook = 1;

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

std::uint64_t post_to_main_unhooked(std::function<void()> fn) {
  // Default priority, so answers and events go ahead of redraws but keep their order.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)), free_posted);
  return g_posted.fetch_add(1) + 1;
}

std::uint64_t post_to_main(std::function<void()> fn) {
  std::shared_ptr<const Hooks> hooks;
  {
    std::lock_guard lock(g_hooks_mutex);
    hooks = g_hooks;
  }
  if (hooks)
    for (const auto& [_, hook] : *hooks) hook();
  return post_to_main_unhooked(std::move(fn));
}

std::uint64_t posted_to_main() { return g_posted.load(); }

std::uint64_t add_before_post_hook(std::function<void()> hook) {
  std::lock_guard lock(g_hooks_mutex);
  auto next = std::make_shared<Hooks>(g_hooks ? *g_hooks : Hooks{});
  const std::uint64_t id = g_next_hook++;
  next->emplace_back(id, std::move(hook));
  g_hooks = std::move(next);
  return id;
}

void remove_before_post_hook(std::uint64_t id) {
  std::lock_guard lock(g_hooks_mutex);
  if (!g_hooks) return;
  auto next = std::make_shared<Hooks>(*g_hooks);
  std::erase_if(*next, [id](const auto& h) { return h.first == id; });
  g_hooks = next->empty() ? nullptr : std::shared_ptr<const Hooks>(std::move(next));
}

}  // namespace shell
