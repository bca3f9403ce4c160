#include "core/shortcuts.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/shortcut_names.h"
#include "shell/app.h"
#include "shell/facilities/global_shortcuts.h"

namespace core {
namespace {

// Re-registrations run one at a time; one that a newer request has overtaken during its
// pause gives way, so the last request's set is what stays registered.
std::mutex g_register_mutex;
std::atomic<std::uint64_t> g_latest_request{0};

}  // namespace

std::optional<std::vector<std::string>> reg_shortcuts_texts(const nlohmann::json& payload) {
  nlohmann::json value = payload;
  if (payload.is_string()) {
    value = nlohmann::json::parse(payload.get<std::string>(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  std::vector<std::string> texts;
  for (const char* key : {"increase", "decrease", "quit"}) {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    texts.push_back(it->get<std::string>());
  }
  return texts;
}

void on_reg_shortcuts(shell::App& app, const nlohmann::json& payload) {
  auto texts = reg_shortcuts_texts(payload);
  if (!texts) return;
  for (auto& t : *texts) t = normalize_shortcut(t);
  register_shortcuts(app, *texts);
}

void register_shortcuts(shell::App& app, const std::vector<std::string>& texts) {
  auto* facility = app.facility<shell::GlobalShortcutFacility>();
  if (!facility) shell::fatal("state not managed: the global-shortcut facility");
  const std::uint64_t ticket = ++g_latest_request;
  std::lock_guard lock(g_register_mutex);
  (void)facility->unregister_all_shortcuts();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (g_latest_request.load() != ticket) return;  // a newer set follows at once
  for (const auto& text : texts) {
    auto shortcut = shell::parse_shortcut(text);
    if (!shortcut) continue;
    (void)facility->register_shortcut(*shortcut);
  }
}

void emit_shortcut_triggered(shell::App& app, const std::string& canonical_text, shell::ShortcutState) {
  app.emit("shortcut-triggered", canonical_text);
}

void on_exit_app(shell::App& app) { app.exit(0); }

}  // namespace core
