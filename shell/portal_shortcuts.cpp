#include "shell/portal_shortcuts.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <X11/Xlib.h>
#include <gio/gio.h>

#include "shell/bench_probe.h"
#include "shell/owned.h"
#include "shell/shortcut_keys.h"

namespace shell {

bool wayland_session(const char* wayland_display, const char* session_type) {
  if (wayland_display && *wayland_display) return true;
  return session_type && std::string_view(session_type) == "wayland";
}

ShortcutRoute shortcut_route(bool wayland, bool portal_offers_global_shortcuts) {
  if (!wayland) return ShortcutRoute::XGrabs;
  return portal_offers_global_shortcuts ? ShortcutRoute::Portal : ShortcutRoute::XGrabsAlone;
}

std::expected<std::string, std::string> portal_trigger(const Shortcut& shortcut) {
  const ShortcutKey* key = shortcut_key_for_code(shortcut.code);
  // Only the name table of Xlib: no display is opened.
  const char* name = key ? XKeysymToString(static_cast<KeySym>(key->keysym)) : nullptr;
  if (!name) return std::unexpected(fmt::format("{}: unknown key code \"{}\"", shortcut_text(shortcut), shortcut.code));
  std::string out;
  if (shortcut.shift) out += "SHIFT+";
  if (shortcut.control) out += "CTRL+";
  if (shortcut.alt) out += "ALT+";
  if (shortcut.super) out += "LOGO+";
  return out + name;
}

const char kNoPortalShortcutsLine[] =
    "global shortcuts: this Wayland session's desktop portal offers no GlobalShortcuts interface; "
    "the shortcuts act only while a window of an X11 program has the keyboard focus";

namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kShortcutsInterface[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char kWrongThread[] = "global shortcuts must be used on the GTK main thread";

// What a portal path holds for this connection: its unique name without the colon, each
// dot made an underscore (":1.42" -> "1_42").
std::string sender_part(const char* unique_name) {
  std::string s = unique_name ? unique_name : "";
  if (!s.empty() && s.front() == ':') s.erase(0, 1);
  std::ranges::replace(s, '.', '_');
  return s;
}

}  // namespace

struct PortalShortcuts::Impl : std::enable_shared_from_this<Impl> {
  struct Entry {
    std::string text;  // the canonical text, also the id bound
    std::string description;
    std::string trigger;
  };

  ShortcutHandler handler;
  std::function<void(bool)> on_answer;
  std::thread::id owner = std::this_thread::get_id();
  Ref<GCancellable> cancellable = Ref<GCancellable>::adopt(g_cancellable_new());
  Ref<GDBusConnection> bus;
  std::string portal_owner;  // the portal's unique name on the bus, empty while none runs
  bool offered = false;
  bool answered = false;  // on_answer has been called
  bool told_yes = false;  // with true
  guint watch = 0;        // the watch on the portal's name
  // Counts the portal's owners: an answer to a call made to an earlier one is dropped.
  unsigned epoch = 0;
  std::vector<Entry> entries;  // the registered set
  guint activated_sub = 0, deactivated_sub = 0;

  // The session whose binding is in force, its ids once asked to bind, the ids pressed.
  std::string session;
  std::vector<std::string> bound;
  std::set<std::string> held;

  // One change at a time: a change asked for while one is under way follows it.
  bool busy = false;
  bool again = false;
  guint rebind_source = 0;
  unsigned serial = 0;
  guint response_sub = 0;
  std::string response_path;

  bool on_owner_thread() const { return std::this_thread::get_id() == owner; }

  // ---- calls whose answer comes back on the main loop ----

  // The data of one asynchronous call: the object, if it is still there, and what to do
  // with the reply (null on an error, with the error's text).
  struct Call {
    std::weak_ptr<Impl> self;
    unsigned epoch;
    std::function<void(Impl&, GVariant* reply, const char* error)> then;
  };

  static void call_done(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    ErrorHandle error(raw);
    auto self = call->self.lock();
    if (self && !g_cancellable_is_cancelled(self->cancellable) && self->epoch == call->epoch) {
      call->then(*self, reply, error ? error->message : nullptr);
    }
    if (reply) g_variant_unref(reply);
  }

  void call(const char* dest, const char* path, const char* interface, const char* method, GVariant* args,
            const char* reply_type, std::function<void(Impl&, GVariant*, const char*)> then) {
    auto* data = new Call{weak_from_this(), epoch, std::move(then)};
    g_dbus_connection_call(bus, dest, path, interface, method, args, reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &Impl::call_done, data);
  }

  // ---- the question whether the portal offers GlobalShortcuts ----

  void ask() {
    struct Get {
      std::weak_ptr<Impl> self;
    };
    g_bus_get(
        G_BUS_TYPE_SESSION, cancellable,
        +[](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Get> get(static_cast<Get*>(data));
          GError* raw = nullptr;
          auto bus = Ref<GDBusConnection>::adopt(g_bus_get_finish(result, &raw));
          ErrorHandle error(raw);
          auto self = get->self.lock();
          if (!self || g_cancellable_is_cancelled(self->cancellable)) return;
          if (!bus) return self->answer(false);
          self->bus = std::move(bus);
          self->ask_version();
        },
        new Get{weak_from_this()});
  }

  void ask_version() {
    call(kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
         g_variant_new("(ss)", kShortcutsInterface, "version"), "(v)", [](Impl& self, GVariant* reply, const char*) {
           if (!reply) return self.answer(false);
           // Asked after the version: by then the portal runs, started by the bus if need be.
           self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                     g_variant_new("(s)", kPortalName), "(s)", [](Impl& self, GVariant* reply, const char*) {
                       if (!reply) return self.answer(false);
                       const char* name = nullptr;
                       g_variant_get(reply, "(&s)", &name);
                       self.portal_owner = name;
                       self.subscribe_reports();
                       self.answer(true);
                     });
         });
  }

  // Told through on_answer: the first answer, and the first yes after a no (a portal that
  // started after the program). From the first answer on, the portal's owner is watched.
  void answer(bool yes) {
    offered = yes;
    const bool tell = !answered || (yes && !told_yes);
    answered = true;
    told_yes = told_yes || yes;
    if (tell && on_answer) on_answer(yes);  // may register shortcuts
    if (offered && !entries.empty()) schedule_rebind();
    if (!watch && bus) watch_portal();
  }

  // ---- the portal's name: the front end restarts, or starts after the program ----

  void watch_portal() {
    watch = g_bus_watch_name_on_connection(
        bus, kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char* owner, gpointer data) {
          static_cast<Impl*>(data)->owner_changed(owner);
        },
        +[](GDBusConnection*, const char*, gpointer data) { static_cast<Impl*>(data)->owner_changed(nullptr); }, this,
        nullptr);
  }

  void owner_changed(const char* owner) {
    const std::string now = owner ? owner : "";
    if (now == portal_owner) return;  // the owner already known (the watch's first report)
    forget_portal();
    portal_owner = now;
    if (portal_owner.empty()) return;
    // Asked of the new owner itself: a name that has changed hands again is not started anew.
    subscribe_reports();
    offered = false;
    call(portal_owner.c_str(), kPortalPath, "org.freedesktop.DBus.Properties", "Get",
         g_variant_new("(ss)", kShortcutsInterface, "version"), "(v)", [](Impl& self, GVariant* reply, const char*) {
           if (reply) self.answer(true);  // else this one offers none: nothing is bound
         });
  }

  // The portal that held the session has gone: its session, its answers still on the way
  // and its signals are dropped. The session is not closed, as it went with its portal.
  void forget_portal() {
    ++epoch;
    stop_listening();
    response_then = nullptr;
    for (guint* sub : {&activated_sub, &deactivated_sub}) {
      if (*sub) g_dbus_connection_signal_unsubscribe(bus, *sub);
      *sub = 0;
    }
    if (rebind_source) g_source_remove(rebind_source);
    rebind_source = 0;
    session.clear();
    bound.clear();
    held.clear();
    busy = false;
    again = false;
    portal_owner.clear();
  }

  // ---- reports ----

  void subscribe_reports() {
    for (auto [sub, member] : {std::pair{&activated_sub, "Activated"}, std::pair{&deactivated_sub, "Deactivated"}}) {
      *sub = g_dbus_connection_signal_subscribe(bus, portal_owner.c_str(), kShortcutsInterface, member, kPortalPath,
                                                nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Impl::on_report, this, nullptr);
    }
  }

  static void on_report(GDBusConnection*, const char* sender, const char*, const char*, const char* member,
                        GVariant* params, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!sender || self->portal_owner != sender) return;
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(osta{sv})"))) return;
    const char* session = nullptr;
    const char* id = nullptr;
    g_variant_get(params, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    self->report(session, id, std::string_view(member) == "Activated");
  }

  void report(std::string_view from_session, const std::string& id, bool pressed) {
    if (session.empty() || from_session != session) return;  // not the session in force
    if (std::ranges::find(bound, id) == bound.end()) return;
    if (pressed) {
      if (!held.insert(id).second) return;  // pressed already
      mark_step("shortcut-pressed");
    } else if (held.erase(id) == 0) {
      return;  // its press was not reported
    }
    deliver(id, pressed ? ShortcutState::Pressed : ShortcutState::Released);
  }

  void deliver(const std::string& text, ShortcutState state) { deliver_shortcut(handler, text, state); }

  // ---- binding ----

  void schedule_rebind() {
    if (!offered || rebind_source) return;
    // A moment's wait gathers the changes of one request (one shortcut out, another in).
    rebind_source = g_timeout_add(
        50,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<Impl*>(data);
          self->rebind_source = 0;
          self->rebind();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void close_session() {
    if (!session.empty()) {
      g_dbus_connection_call(bus, kPortalName, session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                             nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    }
    session.clear();
    bound.clear();
    held.clear();
  }

  // Replaces the session in force by one that binds the registered set.
  void rebind() {
    if (busy) {
      again = true;
      return;
    }
    close_session();
    if (entries.empty()) return;
    busy = true;
    again = false;
    const unsigned n = ++serial;
    const std::string me = sender_part(g_dbus_connection_get_unique_name(bus));
    const std::string request_token = fmt::format("shortcuts_request_{}", n);
    const std::string session_token = fmt::format("shortcuts_session_{}", n);
    // The sessions of this connection: the portal names them after its unique name.
    const std::string own_sessions = fmt::format("{}/session/{}/", kPortalPath, me);
    std::vector<Entry> set = entries;

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(request_token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token.c_str()));
    request(fmt::format("{}/request/{}/{}", kPortalPath, me, request_token), "CreateSession",
            g_variant_new("(a{sv})", &options), "creating a session",
            [own_sessions, set = std::move(set), me, n](Impl& self, GVariant* results) {
              const char* handle = nullptr;
              if (!g_variant_lookup(results, "session_handle", "&s", &handle) &&
                  !g_variant_lookup(results, "session_handle", "&o", &handle))
                handle = nullptr;
              if (!handle || !std::string_view(handle).starts_with(own_sessions))
                return self.failed("creating a session",
                                   fmt::format("unexpected session handle \"{}\"", handle ? handle : ""));
              self.session = handle;
              self.bind(set, me, n);
            });
  }

  void bind(const std::vector<Entry>& set, const std::string& me, unsigned n) {
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& e : set) {
      GVariantBuilder info;
      g_variant_builder_init(&info, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&info, "{sv}", "description", g_variant_new_string(e.description.c_str()));
      g_variant_builder_add(&info, "{sv}", "preferred_trigger", g_variant_new_string(e.trigger.c_str()));
      g_variant_builder_add(&shortcuts, "(sa{sv})", e.text.c_str(), &info);
    }
    const std::string token = fmt::format("shortcuts_bind_{}", n);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // The portal can signal only what it has bound, so the reports of these ids count from
    // now on: the first press after the binding is not lost to its answer on the way.
    bound.clear();
    for (const auto& e : set) bound.push_back(e.text);
    request(fmt::format("{}/request/{}/{}", kPortalPath, me, token), "BindShortcuts",
            g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &shortcuts, "", &options), "binding the shortcuts",
            [](Impl& self, GVariant*) { self.done(); });
  }

  void done() {
    busy = false;
    if (again) schedule_rebind();
  }

  void failed(std::string_view what, std::string_view why) {
    std::fprintf(stderr, "global shortcuts: the desktop portal failed %.*s: %.*s\n", static_cast<int>(what.size()),
                 what.data(), static_cast<int>(why.size()), why.data());
    close_session();
    done();
  }

  // Calls a method of GlobalShortcuts that answers through a Request object at
  // `request_path`, listened to before the call; `then` gets the results of a success.
  void request(std::string request_path, const char* method, GVariant* args, std::string what,
               std::function<void(Impl&, GVariant*)> then) {
    listen_response(request_path, [what, then](Impl& self, guint32 code, GVariant* results) {
      if (code != 0) return self.failed(what, code == 1 ? "cancelled" : "refused");
      then(self, results);
    });
    call(kPortalName, kPortalPath, kShortcutsInterface, method, args, "(o)",
         [what, request_path](Impl& self, GVariant* reply, const char* error) {
           if (!reply) {
             self.stop_listening();
             return self.failed(what, error ? error : "no reply");
           }
           const char* handle = nullptr;
           g_variant_get(reply, "(&o)", &handle);
           // A portal that names another request object answers there.
           if (request_path != handle) self.relisten_response(handle);
         });
  }

  std::function<void(Impl&, guint32, GVariant*)> response_then;

  void listen_response(const std::string& path, std::function<void(Impl&, guint32, GVariant*)> then) {
    stop_listening();
    response_then = std::move(then);
    relisten_response(path);
  }

  void relisten_response(const std::string& path) {
    if (response_sub) g_dbus_connection_signal_unsubscribe(bus, response_sub);
    response_path = path;
    response_sub = g_dbus_connection_signal_subscribe(bus, portal_owner.c_str(), "org.freedesktop.portal.Request",
                                                      "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                      &Impl::on_response, this, nullptr);
  }

  void stop_listening() {
    if (response_sub) g_dbus_connection_signal_unsubscribe(bus, response_sub);
    response_sub = 0;
    response_path.clear();
  }

  static void on_response(GDBusConnection*, const char* sender, const char* path, const char*, const char*,
                          GVariant* params, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!sender || self->portal_owner != sender || self->response_path != path) return;
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 code = 2;
    GVariant* results = nullptr;
    g_variant_get(params, "(u@a{sv})", &code, &results);
    self->stop_listening();
    auto then = std::move(self->response_then);
    self->response_then = nullptr;
    if (then) then(*self, code, results);
    g_variant_unref(results);
  }

  ~Impl() {
    if (rebind_source) g_source_remove(rebind_source);
    g_cancellable_cancel(cancellable);
    if (!bus) return;
    if (watch) g_bus_unwatch_name(watch);
    stop_listening();
    for (guint sub : {activated_sub, deactivated_sub})
      if (sub) g_dbus_connection_signal_unsubscribe(bus, sub);
    close_session();
  }
};

PortalShortcuts::PortalShortcuts(ShortcutHandler handler, std::function<void(bool offered)> on_answer)
    : impl_(std::make_shared<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->on_answer = std::move(on_answer);
  impl_->ask();
}

PortalShortcuts::~PortalShortcuts() {
  if (!impl_->on_owner_thread()) {
    std::fprintf(stderr, "%s\n", kWrongThread);
    std::abort();
  }
}

std::expected<void, std::string> PortalShortcuts::register_shortcut(const Shortcut& shortcut, std::string description) {
  Impl& d = *impl_;
  if (!d.on_owner_thread()) return std::unexpected(kWrongThread);
  std::string text = shortcut_text(shortcut);
  if (std::ranges::find(d.entries, text, &Impl::Entry::text) != d.entries.end())
    return std::unexpected(fmt::format("{} is already registered", text));
  auto trigger = portal_trigger(shortcut);
  if (!trigger) return std::unexpected(trigger.error());
  if (description.empty()) description = text;
  d.entries.push_back({std::move(text), std::move(description), std::move(*trigger)});
  d.schedule_rebind();
  return {};
}

std::expected<void, std::string> PortalShortcuts::unregister(const Shortcut& shortcut) {
  Impl& d = *impl_;
  if (!d.on_owner_thread()) return std::unexpected(kWrongThread);
  const std::string text = shortcut_text(shortcut);
  if (std::erase_if(d.entries, [&](const Impl::Entry& e) { return e.text == text; }) == 0)
    return std::unexpected(fmt::format("{} is not registered", text));
  d.schedule_rebind();
  return {};
}

void PortalShortcuts::unregister_all() {
  Impl& d = *impl_;
  if (!d.on_owner_thread()) return;
  if (d.entries.empty()) return;
  d.entries.clear();
  d.schedule_rebind();
}

}  // namespace shell
