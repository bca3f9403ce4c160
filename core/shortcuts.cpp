#include "core/shortcuts.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/shortcut_names.h"
#include "shell/app.h"
#include "shell/facilities/global_shortcuts.h"

namespace core {
namespace {

// What the program holds with the X server and what the pages last asked for. Changes run
// one at a time under the mutex; one that a newer request has overtaken gives way, so the
// last request's set is what stays registered.
struct Registration {
  std::mutex mutex;
  std::vector<shell::Shortcut> wanted;      // the last set asked for
  std::vector<std::string> descriptions;    // what each of `wanted` does, in its order
  std::vector<shell::Shortcut> registered;  // the part of it the X server accepted
  bool paused = false;                      // a shortcut recorder listens
  std::atomic<std::uint64_t> latest_request{0};
};

// The app's one registration, made on first use (managing a type a second time keeps the
// first value, so two first uses at once share one).
Registration& registration(shell::App& app) {
  if (!app.try_state<Registration>()) app.manage(std::make_shared<Registration>());
  return *app.state<Registration>();
}

bool holds(const std::vector<shell::Shortcut>& list, const shell::Shortcut& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Brings the registered set to what is wanted (nothing while paused), touching only the
// shortcuts that change: one that stays is never unregistered, so a press of it under way
// still gets its release reported.
void apply(shell::GlobalShortcutFacility& facility, Registration& r) {
  const std::vector<shell::Shortcut> target = r.paused ? std::vector<shell::Shortcut>{} : r.wanted;
  const ShortcutChanges changes = shortcut_changes(r.registered, target);
  for (const auto& s : changes.remove) {
    (void)facility.unregister_shortcut(s);
    std::erase(r.registered, s);
  }
  for (const auto& s : changes.add) {
    const auto at = std::find(r.wanted.begin(), r.wanted.end(), s) - r.wanted.begin();
    // A refusal (another program holds the combination) leaves it out; the next request
    // tries it again.
    if (facility.register_shortcut(s, r.descriptions[at])) r.registered.push_back(s);
  }
}

shell::GlobalShortcutFacility& facility_of(shell::App& app) {
  auto* facility = app.facility<shell::GlobalShortcutFacility>();
  if (!facility) shell::fatal("state not managed: the global-shortcut facility");
  return *facility;
}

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

std::vector<shell::Shortcut> parse_shortcut_list(const std::vector<std::string>& texts) {
  std::vector<shell::Shortcut> out;
  for (const auto& text : texts) {
    auto shortcut = shell::parse_shortcut(text);
    if (shortcut && !holds(out, *shortcut)) out.push_back(*shortcut);
  }
  return out;
}

std::string shortcut_description(const std::vector<std::string>& texts, const shell::Shortcut& shortcut) {
  // The names the settings window gives the three fields.
  static constexpr const char* kDescriptions[] = {"Increase Brightness", "Decrease Brightness", "Exit Application"};
  for (std::size_t i = 0; i < texts.size() && i < std::size(kDescriptions); ++i) {
    auto parsed = shell::parse_shortcut(texts[i]);
    if (parsed && *parsed == shortcut) return kDescriptions[i];
  }
  return {};
}

ShortcutChanges shortcut_changes(const std::vector<shell::Shortcut>& registered,
                                 const std::vector<shell::Shortcut>& wanted) {
  ShortcutChanges changes;
  for (const auto& s : registered)
    if (!holds(wanted, s)) changes.remove.push_back(s);
  for (const auto& s : wanted)
    if (!holds(registered, s) && !holds(changes.add, s)) changes.add.push_back(s);
  return changes;
}

void on_reg_shortcuts(shell::App& app, const nlohmann::json& payload) {
  auto texts = reg_shortcuts_texts(payload);
  if (!texts) return;
  for (auto& t : *texts) t = normalize_shortcut(t);
  register_shortcuts(app, *texts);
}

void register_shortcuts(shell::App& app, const std::vector<std::string>& texts) {
  auto& facility = facility_of(app);
  Registration& r = registration(app);
  const std::uint64_t ticket = ++r.latest_request;
  std::vector<shell::Shortcut> wanted = parse_shortcut_list(texts);
  std::vector<std::string> descriptions;
  for (const auto& s : wanted) descriptions.push_back(shortcut_description(texts, s));
  std::lock_guard lock(r.mutex);
  if (r.latest_request.load() != ticket) return;  // a newer set follows at once
  r.wanted = std::move(wanted);
  r.descriptions = std::move(descriptions);
  apply(facility, r);
}

void on_shortcut_recording(shell::App& app, const nlohmann::json& payload) {
  nlohmann::json value = payload;
  if (payload.is_string()) value = nlohmann::json::parse(payload.get<std::string>(), nullptr, false);
  if (!value.is_boolean()) return;
  set_shortcuts_paused(app, value.get<bool>());
}

void set_shortcuts_paused(shell::App& app, bool paused) {
  auto& facility = facility_of(app);
  Registration& r = registration(app);
  std::lock_guard lock(r.mutex);
  if (r.paused == paused) return;
  r.paused = paused;
  apply(facility, r);
}

void emit_shortcut_triggered(shell::App& app, const std::string& canonical_text, shell::ShortcutState) {
  app.emit("shortcut-triggered", canonical_text);
}

void on_exit_app(shell::App& app) { app.exit(0); }

}  // namespace core
