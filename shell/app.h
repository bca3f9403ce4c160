#pragma once
// The application handle and its builder: windows by label, events, managed state, tasks,
// facilities and the event loop.
#include <any>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app_context.h"
#include "shell/facility.h"
#include "shell/ipc.h"
#include "shell/ipc_deliveries.h"
#include "shell/page_process_deaths.h"
#include "shell/shell_operations.h"
#include "shell/task_runtime.h"
#include "shell/window.h"

namespace shell {

class MonitorWatch;

// Ends the process at once: the message on standard error, exit code 101.
[[noreturn]] void fatal(std::string_view message);

using ListenerId = std::uint64_t;
using EventHandler = std::function<void(const nlohmann::json& payload)>;
// Where a native listener of page events runs. On a worker, it may block; on the main
// thread, it may call the toolkit (draw) and must not block.
enum class ListenOn { Worker, MainThread };
using SetupHook = std::function<std::expected<void, std::string>(App& app)>;

class App {
 public:
  App(AppContext context, CommandHandler handler, std::vector<std::unique_ptr<Facility>> facilities);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppContext& context() const { return context_; }
  // Windows. Building runs on the main thread (the caller waits); a label that exists
  // already refuses a second build.
  std::shared_ptr<Window> get_window(std::string_view label) const;
  std::vector<std::shared_ptr<Window>> windows() const;
  std::expected<std::shared_ptr<Window>, std::string> build_window(const WindowConfig& config);
  std::optional<Monitor> primary_monitor() const;
  // Every monitor of the display, the primary one first; none without a display. Both ask
  // the toolkit each time, which follows the display server: after a change they answer
  // what the screen has now.
  std::vector<Monitor> monitors() const;
  // Runs `fn` on the main thread after each change of the screen's monitors (a monitor
  // added, removed, resized or moved, another one made the primary, the screen resized),
  // a burst of changes counting as one (shell/monitor_watch.h), once the full-screen
  // windows cover the primary monitor again; hooks run in the order added. Main thread
  // only; a hook added by the setup hook hears every change from the run's start on.
  void when_monitors_change(std::function<void()> fn);

  // Events to pages: to every page, or to the page of one window. The serialized forms
  // take a payload already written as JSON text (where member order must hold). Every
  // event reaches every listening page, in the order emitted and in order with the other
  // work sent to the main thread; a stream of events (a download's progress, one per piece)
  // reaches each page as one script every few milliseconds.
  void emit(std::string_view event, const nlohmann::json& payload);
  void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload);
  void emit_serialized(std::string_view event, std::string payload_json);
  void emit_to_serialized(std::string_view label, std::string_view event, std::string payload_json);
  // Native listeners of events the pages emit, each event heard in the order emitted. On a
  // worker they run as tasks on the runtime; on the main thread, through its one queue, in
  // order with the other work posted there.
  ListenerId listen(std::string event, EventHandler handler, ListenOn on = ListenOn::Worker);
  // The event bus's rows ("plugin:event|listen", "unlisten", "emit", "emit_to"); each runs
  // once the request's `event` has been checked, and a name none has is "Command {} not found".
  static std::span<const ShellOperation> event_operations();
  void unlisten(ListenerId id);

  // Managed state, one value per type.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    state_.emplace(std::type_index(typeid(T)), std::move(value));
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    if (it == state_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }
  // A missing state is a fault of the program's assembly: fatal.
  template <class T>
  std::shared_ptr<T> state() const {
    auto v = try_state<T>();
    if (!v) fatal(std::string("state not managed: ") + typeid(T).name());
    return v;
  }

  template <class F>
  F* facility() const {
    for (auto& f : facilities_)
      if (auto* p = dynamic_cast<F*>(f.get())) return p;
    return nullptr;
  }

  void spawn(std::function<void()> task) { runtime_.spawn(std::move(task)); }

  // Ends the event loop; the process then exits with `code`. The loop also ends on its own,
  // with code 0, when the last window (shown or hidden) has been closed, and on SIGINT,
  // SIGTERM and SIGHUP, which end the program as its own quit does.
  void exit(int code);

  // The application's own folders, named by the identifier: the roaming one under
  // $XDG_CONFIG_HOME (store files), the local one under $XDG_DATA_HOME (web data), and the
  // log folder inside the local one.
  std::string config_dir() const;
  std::string data_dir() const;
  std::string log_dir() const;

  // Used by the shell itself.
  std::expected<int, std::string> run(SetupHook setup);
  // One message from the page at `page_uri` in the window `label`.
  void handle_message(const std::string& label, const std::string& page_uri, const std::string& text, Reply reply);
  std::string csp_for(std::string_view path) const;

 private:
  friend class Window;
  void window_destroyed(const std::string& label);
  // The web process of the page in the window `label` has ended without the program asking
  // (`why`: how it ended). The views share one process, so each of them hears of one end:
  // once they all have, the end is told on standard error once and every page that lost its
  // process is loaded again, unless the process keeps ending (PageProcessDeaths): then the
  // program ends with code 101. Main thread.
  void page_process_ended(const std::string& label, std::string why);
  void load_lost_pages_again();
  // Tells that the web process ended too often and ends the program with code 101.
  void end_after_page_process_deaths(const std::string& why);
  // WebKit ends the program with a fatal error (GLib aborts once the handlers have run) when
  // a web process it has just started dies before it has told its id: a kill or a crash in
  // its first moments. That end counts as one more, and the program ends with code 101 and
  // a line, as the end that keeps coming does. Does not return.
  [[noreturn]] void page_process_lost_at_start();
  // Ends the web processes of the views still open; main thread, once the loop has ended.
  void end_web_processes();
  // Ends the event loop (exit code 0) unless a window exists again by the time the work
  // already queued has run.
  void end_when_no_window_is_left();
  // Answers a page's emit once its deliveries to the pages have gone (`delivered`) or,
  // when they were queued, right after them.
  void answer_after_deliveries(const Reply& reply, bool delivered);
  void run_deliveries(const std::vector<Delivery>& batch);
  void notify_listeners(const std::string& event, const nlohmann::json& payload);
  // Hands one event to its listeners on a worker, after the ones before it; under
  // listeners_mutex_, so that events keep the order they were emitted in.
  void queue_for_workers(const std::string& event, std::vector<EventHandler> handlers, const nlohmann::json& payload);
  void handle_shell_operation(InvokeRequest& request);
  void handle_event_operation(std::string_view op, InvokeRequest& request);
  struct EventOperations;
  void monitors_changed();

  AppContext context_;
  CommandHandler handler_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  TaskRuntime runtime_;

  mutable std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
  WebKitWebView* first_view_ = nullptr;  // the web process every later view shares (but one of its own)

  std::mutex listeners_mutex_;
  struct Listener {
    std::string event;
    EventHandler handler;
    ListenOn on;
  };
  std::map<ListenerId, Listener> listeners_;
  // Deliveries to listeners on a worker, waiting per event name; a name with an entry has a
  // task draining it. Shared with those tasks, which may still be finishing when the
  // application goes.
  struct WorkerDeliveries {
    std::mutex mutex;
    std::map<std::string, std::deque<std::function<void()>>> pending;
  };
  std::shared_ptr<WorkerDeliveries> worker_deliveries_ = std::make_shared<WorkerDeliveries>();
  // Native events on their way to the pages.
  DeliveryQueue page_deliveries_;
  ListenerId next_listener_ = 1;

  mutable std::mutex state_mutex_;
  std::map<std::type_index, std::any> state_;

  std::unique_ptr<MonitorWatch> monitor_watch_;       // main thread only, while the loop runs
  std::vector<std::function<void()>> monitor_hooks_;  // main thread only
  // Main thread only: the windows whose pages wait to be loaded again after their web
  // process ended, how it ended, and the pass that loads them (0 when none is queued).
  std::vector<std::string> lost_pages_;
  std::string lost_pages_why_;
  unsigned lost_pages_pass_ = 0;
  PageProcessDeaths page_process_deaths_;
  bool ending_after_deaths_ = false;  // main thread only; the end was told, the program ends
  int exit_code_ = 0;
  bool exit_requested_ = false;  // main thread only; an exit asked for before the loop runs
  void* loop_ = nullptr;         // GMainLoop
};

// The text of the one line the program ends with when no X11 display can be opened.
inline constexpr std::string_view kNoX11DisplayText =
    "Ombravista needs an X11 display (in a Wayland session, Xwayland), and none can be opened";

// Opens the toolkit on an X11 display (through Xwayland in a Wayland session), whatever
// backend the environment asks for: the shell's windows are X windows (override-redirect,
// input shapes, XEmbed, key grabs). The error is kNoX11DisplayText when none opens. Once
// open it stays open; a second call answers at once. Main thread, before any other toolkit call.
std::expected<void, std::string> open_x11_display();

class Builder {
 public:
  Builder& invoke_handler(CommandHandler handler);
  Builder& facility(std::unique_ptr<Facility> facility);
  Builder& setup(SetupHook hook);
  // Opens the X11 display (open_x11_display), creates the windows of the configuration,
  // runs the setup hook once, then the event loop until the application exits. Answers the
  // exit code, or the error that stopped the run (a failed setup hook among them).
  std::expected<int, std::string> run(AppContext context);

 private:
  CommandHandler handler_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  SetupHook setup_;
};

}  // namespace shell
