#include "shell/app.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ranges>
#include <regex>
#include <utility>

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include "platform/folders.h"
#include "shell/asset_protocol.h"
#include "shell/json_bounds.h"
#include "shell/main_thread.h"
#include "shell/monitor_watch.h"
#include "shell/process_end.h"
#include "shell/shell_operations.h"
#include "shell/webview_setup.h"

namespace shell {

void fatal(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

// How long the teardown after the main loop may take before the process ends regardless
// (it takes milliseconds; a sanitizer build on a busy machine, a few hundred).
constexpr auto kTeardownLimit = std::chrono::seconds(5);

// How WebKit's process launcher begins the fatal error it gives when a process it has just
// started ends before it has told its id (a kill or a crash in its first moments).
constexpr std::string_view kLostAtStartError = "readPIDFromPeer:";

// How long a stream of native events to the pages gathers into one script.
constexpr auto kDeliveryInterval = std::chrono::milliseconds(10);

App::App(AppContext context, CommandHandler handler, std::vector<std::unique_ptr<Facility>> facilities)
    : context_(std::move(context)), handler_(std::move(handler)), facilities_(std::move(facilities)),
      page_deliveries_(kDeliveryInterval, [this](std::vector<Delivery>& batch) { run_deliveries(batch); }) {}

App::~App() = default;

std::string App::config_dir() const { return (platform::config_dir() / context_.config.identifier).string(); }
std::string App::data_dir() const { return (platform::data_dir() / context_.config.identifier).string(); }
std::string App::log_dir() const { return (platform::data_dir() / context_.config.identifier / "logs").string(); }

std::shared_ptr<Window> App::get_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> App::windows() const {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::shared_ptr<Window>> out;
  for (auto& [_, w] : windows_) out.push_back(w);
  return out;
}

std::expected<std::shared_ptr<Window>, std::string> App::build_window(const WindowConfig& config) {
  using R = std::expected<std::shared_ptr<Window>, std::string>;
  auto r = run_on_main_sync([this, config]() -> R {
    {
      std::lock_guard lock(windows_mutex_);
      if (windows_.contains(config.label))
        return std::unexpected(fmt::format("a window with the label `{}` already exists", config.label));
    }
    auto window = std::make_shared<Window>(*this, config);
    {
      std::lock_guard lock(windows_mutex_);
      windows_.emplace(config.label, window);
    }
    if (auto built = window->build(config.own_web_process ? nullptr : first_view_); !built) {
      std::lock_guard lock(windows_mutex_);
      windows_.erase(config.label);
      return std::unexpected(built.error());
    }
    if (!first_view_ && !config.own_web_process) {
      first_view_ = window->web_view();
      g_object_add_weak_pointer(G_OBJECT(first_view_), reinterpret_cast<gpointer*>(&first_view_));
    }
    return window;
  });
  if (!r) return std::unexpected(std::string("the event loop has ended"));
  return *r;
}

void App::window_destroyed(const std::string& label) {
  std::shared_ptr<Window> keep;  // released after the lock
  bool last = false;
  {
    std::lock_guard lock(windows_mutex_);
    if (auto it = windows_.find(label); it != windows_.end()) {
      keep = it->second;
      windows_.erase(it);
      last = windows_.empty();
    }
  }
  if (last) end_when_no_window_is_left();
}

void App::page_process_ended(const std::string& label, std::string why) {
  if (std::find(lost_pages_.begin(), lost_pages_.end(), label) == lost_pages_.end()) lost_pages_.push_back(label);
  if (lost_pages_pass_ != 0) return;  // another view of the same process told it first
  lost_pages_why_ = std::move(why);
  // The views of one process hear of its end one after the other in one turn of the loop;
  // the pass runs after them all.
  lost_pages_pass_ = g_idle_add(
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<App*>(data);
        self->lost_pages_pass_ = 0;
        self->load_lost_pages_again();
        return G_SOURCE_REMOVE;
      },
      this);
}

void App::load_lost_pages_again() {
  const std::vector<std::string> labels = std::exchange(lost_pages_, {});
  const std::string why = std::exchange(lost_pages_why_, {});
  if (page_process_deaths_.note(PageProcessDeaths::Clock::now())) {
    end_after_page_process_deaths(why);
    return;
  }
  std::fprintf(stderr, "The pages' web process ended unexpectedly (%s); loading the pages again\n", why.c_str());
  std::fflush(stderr);
  for (const std::string& label : labels)
    if (auto window = get_window(label); window && window->alive()) window->load_page_again();
}

void App::end_after_page_process_deaths(const std::string& why) {
  std::fflush(stdout);
  std::fprintf(stderr, "The pages' web process ended unexpectedly (%s), %zu times within a minute; ending\n",
               why.c_str(), page_process_deaths_.recent());
  std::fflush(stderr);
  ending_after_deaths_ = true;
  exit(101);
}

void App::page_process_lost_at_start() {
  // Nothing of WebKit may run after this: the program ends here, as shell::fatal ends it.
  // The kernel releases the single-instance lock, the next start replaces the socket file
  // left behind, and the other web processes end with their connection to the program.
  if (!ending_after_deaths_) {
    std::string why = "it crashed";
    if (lost_pages_pass_ != 0) {
      // The views heard of the same end first; it is told here instead.
      g_source_remove(std::exchange(lost_pages_pass_, 0));
      why = std::exchange(lost_pages_why_, {});
    }
    if (page_process_deaths_.note(PageProcessDeaths::Clock::now())) {
      end_after_page_process_deaths(why);
    } else {
      std::fflush(stdout);
      std::fprintf(stderr, "The pages' web process ended unexpectedly as it started (%s); ending\n", why.c_str());
    }
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(101);
}

void App::end_when_no_window_is_left() {
  // Decided once the work already queued for the loop has run: a window closed only to be
  // built again (a build posted from a worker thread) keeps the program running.
  g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<App*>(data);
        bool empty = false;
        {
          std::lock_guard lock(self->windows_mutex_);
          empty = self->windows_.empty();
        }
        if (empty && self->loop_) g_main_loop_quit(static_cast<GMainLoop*>(self->loop_));
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

namespace {

Monitor describe_monitor(GdkMonitor* m) {
  GdkRectangle g{}, work{};
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &work);
  const int s = gdk_monitor_get_scale_factor(m);
  Monitor out;
  if (const char* model = gdk_monitor_get_model(m)) out.name = model;
  out.position = {g.x * s, g.y * s};
  out.size = {g.width * s, g.height * s};
  out.scale_factor = s;
  out.work_position = {work.x * s, work.y * s};
  out.work_size = {work.width * s, work.height * s};
  return out;
}

}  // namespace

std::optional<Monitor> App::primary_monitor() const {
  auto query = []() -> std::optional<Monitor> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    if (!m) return std::nullopt;
    return describe_monitor(m);
  };
  auto r = run_on_main_sync(query);
  return r ? *r : std::nullopt;
}

std::vector<Monitor> App::monitors() const {
  auto query = []() -> std::vector<Monitor> {
    std::vector<Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (primary) out.push_back(describe_monitor(primary));
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      if (m && m != primary) out.push_back(describe_monitor(m));
    }
    return out;
  };
  auto r = run_on_main_sync(query);
  return r ? std::move(*r) : std::vector<Monitor>{};
}

void App::when_monitors_change(std::function<void()> fn) { monitor_hooks_.push_back(std::move(fn)); }

void App::monitors_changed() {
  for (const auto& window : windows())
    if (window->config().fullscreen) window->cover_primary_monitor();
  // A hook may add another; that one hears the next change.
  const auto hooks = monitor_hooks_;
  for (const auto& hook : hooks) hook();
}

// ---- requests from pages ----

std::string App::csp_for(std::string_view path) const {
  std::vector<std::string> hashes;
  if (context_.assets.admitted_script_hashes) hashes = context_.assets.admitted_script_hashes(path);
  return content_security_policy(context_.config.content_security_policy, hashes);
}

void App::handle_message(const std::string& label, const std::string& uri, const std::string& text, Reply reply) {
  // Only the program's own pages may call; a page that navigated elsewhere is refused.
  if (!is_own_page_uri(uri)) {
    reply.reject(fmt::format("IPC call refused: the page `{}` is not one of the program's own pages", uri));
    return;
  }
  // The bound keeps every later copy and write of the arguments (an event's payload goes to
  // each listener and page) from recursing past the stack.
  auto parsed = parse_json_bounded(text);
  if (parsed.too_deep) {
    reply.reject(fmt::format("malformed IPC message: nested deeper than {} levels", kMaxJsonDepth));
    return;
  }
  nlohmann::json& message = parsed.value;
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    reply.reject("malformed IPC message: expected an object with a text `cmd`");
    return;
  }
  InvokeRequest request;
  request.command = message["cmd"].get<std::string>();
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) {
    if (!it->is_object()) {
      reply.reject(fmt::format("malformed IPC message: the arguments of `{}` must be an object", request.command));
      return;
    }
    request.args = std::move(*it);
  }
  request.window_label = label;
  request.app = this;
  request.reply = std::move(reply);

  if (request.command.starts_with("plugin:")) {
    handle_shell_operation(request);
    return;
  }
  if (!handler_ || !handler_(request)) {
    request.reply.reject(fmt::format("Command {} not found", request.command));
  }
}

void App::handle_shell_operation(InvokeRequest& request) {
  const std::string& key = request.command;
  if (!context_.permissions.allowed || !context_.permissions.allowed(key, request.window_label)) {
    request.reply.reject(fmt::format("Command {} not allowed by ACL", key));
    return;
  }
  const auto bar = key.find('|');
  if (bar == std::string::npos) {
    request.reply.reject(fmt::format("Command {} not found", key));
    return;
  }
  const std::string_view plugin = std::string_view(key).substr(7, bar - 7);
  const std::string_view op = std::string_view(key).substr(bar + 1);

  if (plugin == "event") {
    handle_event_operation(op, request);
    return;
  }

  if (handle_builtin_operation(*this, plugin, op, request)) return;

  for (auto& f : facilities_) {
    if (f->name() == plugin) {
      if (!f->handle(op, request)) request.reply.reject(fmt::format("Command {} not found", key));
      return;
    }
  }
  request.reply.reject(fmt::format("plugin {} not found", plugin));
}

void App::exit(int code) {
  post_to_main([this, code] {
    exit_code_ = code;
    exit_requested_ = true;
    if (loop_) g_main_loop_quit(static_cast<GMainLoop*>(loop_));
  });
}

void App::end_web_processes() {
  // The web process ends by itself once the program's connection closes, unless a page
  // keeps its script thread busy; then it would stay behind, spinning, after the program
  // is gone. Ended here, it goes with the program whatever its pages do. The views share
  // one process; ending it through each view ends every process a view may have.
  std::vector<std::shared_ptr<Window>> windows;
  {
    std::lock_guard lock(windows_mutex_);
    for (const auto& [label, window] : windows_) windows.push_back(window);
  }
  for (const auto& window : windows)
    if (WebKitWebView* view = window->web_view()) webkit_web_view_terminate_web_process(view);
}

std::expected<int, std::string> App::run(SetupHook setup) {
  // Before anything that must be undone exists (the single-instance socket): a terminal's
  // Ctrl+C, a plain kill and the session's end stop the program as its own quit does, so
  // the facilities stop and the web processes go with the program. (A program started in
  // the background by a shell has SIGINT ignored; this handler takes it back.)
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    g_unix_signal_add(
        sig,
        +[](gpointer self) -> gboolean {
          static_cast<App*>(self)->exit(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  // WebKit's fatal error for a web process that died as it started (see
  // page_process_lost_at_start); every other fatal error goes on to GLib's own handler.
  struct FatalLogHandler {
    unsigned id;
    explicit FatalLogHandler(App* app)
        : id(g_log_set_handler(
              nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL),
              +[](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
                if (message != nullptr && std::string_view(message).starts_with(kLostAtStartError))
                  static_cast<App*>(self)->page_process_lost_at_start();
                g_log_default_handler(domain, level, message, nullptr);
              },
              app)) {}
    FatalLogHandler(const FatalLogHandler&) = delete;
    FatalLogHandler& operator=(const FatalLogHandler&) = delete;
    ~FatalLogHandler() { g_log_remove_handler(nullptr, id); }
  } const fatal_log_handler(this);
  for (auto& f : facilities_) {
    if (auto started = f->start(*this); !started)
      return std::unexpected(fmt::format("facility {} failed to start: {}", f->name(), started.error()));
  }
  init_web_context(*this);
  for (const auto& config : context_.config.windows) {
    if (!config.create) continue;
    if (auto built = build_window(config); !built) return std::unexpected(built.error());
  }
  // From here on the full-screen windows follow the primary monitor, and the hooks hear
  // each change.
  monitor_watch_ = std::make_unique<MonitorWatch>([this] { monitors_changed(); });
  if (setup) {
    if (auto done = setup(*this); !done) return std::unexpected(done.error());
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  loop_ = loop;
  if (!exit_requested_) g_main_loop_run(loop);
  // From here on nothing may keep the process alive for long: a facility that waits on a
  // worker, or a web process that does not answer, ends in a process that never exits.
  const TeardownWatchdog watchdog(kTeardownLimit, exit_code_);
  set_main_loop_running(false);
  monitor_watch_.reset();
  loop_ = nullptr;
  if (lost_pages_pass_ != 0) g_source_remove(std::exchange(lost_pages_pass_, 0));
  g_main_loop_unref(loop);
  end_web_processes();
  for (auto& facility : std::views::reverse(facilities_)) facility->stop(*this);
  return exit_code_;
}

}  // namespace shell
