#pragma once
// A window with its web view. Operations are safe from any thread: they run on the main
// thread, and answer an error once the window is gone.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_context.h"
#include "shell/colour.h"
#include "shell/rect.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GdkEventConfigure GdkEventConfigure;
typedef struct _GdkEventWindowState GdkEventWindowState;
typedef struct _GdkEventButton GdkEventButton;

namespace shell {

class App;

struct PhysicalPosition {
  int x = 0;
  int y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  int width = 0;
  int height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
  // The part of the monitor that windows may use (without the panels and docks that the
  // window manager reserves); the whole monitor where none is reserved or known.
  PhysicalPosition work_position;
  PhysicalSize work_size;
};

using WindowResult = std::expected<void, std::string>;

// Sent to a window's own page whenever the window's size or its maximised, minimised or
// full-screen state changes; the payload is the new size in physical pixels.
inline constexpr std::string_view kResizedEvent = "shell://resized";

// Whether bringing a window forward also brings it back from minimised.
enum class Minimised { Left, Restored };

class Window : public std::enable_shared_from_this<Window> {
 public:
  Window(App& app, WindowConfig config);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return config_.label; }
  const WindowConfig& config() const { return config_; }
  bool alive() const { return alive_.load(); }

  WindowResult show();
  WindowResult hide();
  // Makes the window's display-server window (its X11 id, the properties tools read)
  // without showing it.
  WindowResult realize();
  // Keeps the window off the screen while held, whatever asks to show it meanwhile (the
  // program, its page, the end of its first load); once released it is shown again when it
  // would be shown by then.
  WindowResult hold_hidden(bool held);
  WindowResult set_focus();
  WindowResult minimize();
  WindowResult unminimize();
  // Shows the window and gives it the focus, first bringing it back from minimised when
  // `minimised` is Restored. Each step is asked for even when an earlier one failed; the
  // first failure is the answer.
  WindowResult bring_forward(Minimised minimised = Minimised::Left);
  WindowResult maximize();
  WindowResult unmaximize();
  std::expected<bool, std::string> is_maximized();
  std::expected<bool, std::string> is_minimized();
  std::expected<bool, std::string> is_visible();
  WindowResult close();
  WindowResult start_dragging();
  WindowResult center();
  std::expected<PhysicalPosition, std::string> outer_position();
  WindowResult set_outer_position(PhysicalPosition position);
  std::expected<PhysicalSize, std::string> outer_size();
  std::expected<double, std::string> scale_factor();
  // An empty input shape lets every pointer event through to the windows below.
  WindowResult set_ignore_cursor_events(bool ignore);
  // Runs a script in the page, unless the window is gone.
  void eval(std::string script);

  // Main thread only.
  GtkWidget* gtk_window() const { return window_; }
  // Shows the window, and presents it (raised and focused) when `present`; a window held
  // hidden is shown when it is released instead.
  void reveal(bool present);
  WebKitWebView* web_view() const { return view_; }
  std::string current_uri() const;
  // The web view covers only a band `height` logical pixels high across the top of the
  // window, which keeps its size; the rest of the window shows nothing (a transparent window
  // shows what lies below). Call it before the window is first shown.
  void confine_view_to_top(int height);

  // Builds the GTK window and its web view; main thread only. `related` is a view whose web
  // process the new view shares.
  WindowResult build(WebKitWebView* related);
  // Event names the page listens to (kept by the shell's event bus).
  bool listens(const std::string& event) const;
  void add_listen(const std::string& event);
  void remove_listen(const std::string& event);

 private:
  template <class F>
  auto on_main(F&& fn) -> decltype(fn());
  void apply_geometry();
  // A full-screen window over `area`, the band its view is confined to kept.
  void cover(const Rect& area);
  void apply_background();
  static void on_destroy(GtkWidget*, void* self);
  static int on_configure(GtkWidget*, GdkEventConfigure* event, void* self);
  static int on_state(GtkWidget*, GdkEventWindowState* event, void* self);
  static int on_press(GtkWidget*, GdkEventButton* event, void* self);
  static void on_page_process_terminated(WebKitWebView*, int reason, void* self);
  void report_resized();

  App& app_;
  WindowConfig config_;
  std::atomic<bool> alive_{false};
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<std::string> listened_;  // main thread only
  bool held_hidden_ = false;           // main thread only
  bool show_when_released_ = false;    // main thread only
  PhysicalSize reported_size_;         // main thread only: the size last reported
  int view_band_ = 0;                  // main thread only: the height the view is confined to, 0 for none
  bool band_only_shown_ = false;       // main thread only: only that band is shown
  bool off_screen_ = false;            // main thread only: kept off every monitor (keep_off_screen)
  // Main thread only: where the primary button last went down in the window, in the root
  // window's (logical) coordinates. A move the page starts on that press is anchored there.
  struct RootPoint {
    int x = 0;
    int y = 0;
  };
  std::optional<RootPoint> primary_press_;
  // Main thread only: whether the window was ever mapped, and where a window hidden after
  // that was moved to meanwhile (it goes there when shown again).
  bool shown_before_ = false;
  std::optional<RootPoint> moved_while_hidden_;

 public:
  // Main thread only. As `confine_view_to_top`, and only that band is part of the window on
  // the screen: below it the compositor keeps no transparent layer to draw again.
  void show_only_top(int height);
  // Main thread only. A full-screen window covers the primary monitor as it is now, exactly
  // (the screen's monitors changed); its view keeps the band it is confined to, as wide as
  // the monitor. Nothing for any other window, or without a monitor.
  void cover_primary_monitor();
  // Main thread only. A full-screen window kept (or no longer kept) off every monitor, as
  // large as it is, its page still running: for a compositor where even a click-through
  // window over the screen takes the clicks meant for some windows below it. Nothing for any
  // other window.
  void keep_off_screen(bool off);
  // Main thread only. Runs `fn` on the main thread when the window is destroyed.
  void when_destroyed(std::function<void()> fn);
  // Main thread only. Runs `fn` on the main thread each time the page's web process ends
  // unexpectedly (a crash, its memory limit; not the program ending it), before the page is
  // loaded again.
  void when_page_process_ends(std::function<void()> fn);
  // Main thread only. Loads the window's page anew (its web process started again if it has
  // ended).
  void load_page_again();
  // The window's X11 id; 0 before it is realised or off X11. Safe from any thread.
  unsigned long x11_id();
};

}  // namespace shell
