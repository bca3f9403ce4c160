#include "shell/window.h"

#include <algorithm>
#include <cmath>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app.h"
#include "shell/bench_probe.h"
#include "shell/main_thread.h"
#include "shell/monitor_area.h"
#include "shell/owned.h"
#include "shell/painted_window.h"
#include "shell/stacking.h"
#include "shell/webview_setup.h"

namespace shell {

Window::Window(App& app, WindowConfig config) : app_(app), config_(std::move(config)) {}

Window::~Window() = default;

template <class F>
auto Window::on_main(F&& fn) -> decltype(fn()) {
  using R = decltype(fn());
  auto gone = [this]() -> R { return std::unexpected(std::string("window `") + config_.label + "` is closed"); };
  if (!alive()) return gone();
  auto self = shared_from_this();
  auto r = run_on_main_sync([self, fn = std::forward<F>(fn), gone]() -> R {
    if (!self->alive()) return gone();
    return fn();
  });
  if (!r) return std::unexpected(std::string("the event loop has ended"));
  return *r;
}

WindowResult Window::build(WebKitWebView* related) {
  bench_trace(config_.label, "build");
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, config_.title.c_str());
  gtk_window_set_resizable(w, config_.resizable);
  gtk_window_set_decorated(w, config_.decorations && !config_.fullscreen);
  gtk_window_set_deletable(w, config_.closable);
  gtk_window_set_accept_focus(w, config_.focusable);
  gtk_window_set_focus_on_map(w, config_.focus && config_.focusable);
  if (config_.skip_taskbar) {
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
  }
  if (config_.always_on_top) gtk_window_set_keep_above(w, TRUE);
  // A window kept above all others and out of the task bar is part of the screen, not a
  // window the user arranges: no window manager frames, moves, tiles, lists or focuses it,
  // and the shell keeps it on top itself. One that covers the screen stays below the small
  // ones, which it would hide otherwise.
  if (config_.always_on_top && config_.skip_taskbar)
    keep_on_top(window_, config_.fullscreen ? kScreenTier : kControlTier);
  if (config_.transparent) {
    use_transparent_visual(window_);
    // A small window shows nothing before its page's first frame. (Not a full-screen one:
    // with a background, the overlay under mutter's Xwayland session kept the pointer from
    // the Wayland windows below it in tests; its page paints before it is shown anyway.)
    if (!config_.fullscreen) clear_before_first_frame(window_);
    // Clear what the last frame left before the page paints over it.
    clear_each_frame(window_);
  }
  g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                     auto* self = static_cast<Window*>(data);
                     const WindowConfig& c = self->config_;
                     int fn = GDK_FUNC_MOVE;
                     if (c.resizable) fn |= GDK_FUNC_RESIZE;
                     if (c.minimizable) fn |= GDK_FUNC_MINIMIZE;
                     if (c.maximizable) fn |= GDK_FUNC_MAXIMIZE;
                     if (c.closable) fn |= GDK_FUNC_CLOSE;
                     gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(fn));
                   }),
                   this);

  g_signal_connect(window_, "configure-event", G_CALLBACK(&Window::on_configure), this);
  g_signal_connect(window_, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<Window*>(data);
                     self->shown_before_ = true;
                     self->moved_while_hidden_.reset();
                   }),
                   this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&Window::on_state), this);

  view_ = create_web_view(app_, *this, related);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Ahead of the view's own handling of the press.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&Window::on_press), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&Window::on_page_process_terminated), this);
  apply_background();
  apply_geometry();

  g_signal_connect(window_, "destroy", G_CALLBACK(&Window::on_destroy), this);
  alive_ = true;

  bench_trace_opening(config_.label, view_, window_);
  webkit_web_view_load_uri(view_, page_uri(config_.url).c_str());
  if (config_.visible) show_when_committed(*this);
  return {};
}

void Window::apply_geometry() {
  GtkWindow* w = GTK_WINDOW(window_);
  if (config_.fullscreen) {
    // No window manager is guaranteed: cover the primary monitor explicitly.
    if (auto m = app_.primary_monitor()) cover(logical_rect(*m));
    gtk_window_fullscreen(w);
    return;
  }
  const int width = static_cast<int>(std::lround(config_.width));
  const int height = static_cast<int>(std::lround(config_.height));
  if (config_.resizable) {
    gtk_window_set_default_size(w, width, height);
    if (config_.min_width > 0 && config_.min_height > 0) {
      // The view's own request is the window's least size: the toolkit never gives it less,
      // and tells the window manager so (the window's normal hints).
      gtk_widget_set_size_request(GTK_WIDGET(view_), static_cast<int>(std::lround(config_.min_width)),
                                  static_cast<int>(std::lround(config_.min_height)));
    }
  } else {
    // A window that cannot be resized takes its content's requested size.
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
  }
  if (config_.x && config_.y) {
    gtk_window_move(w, static_cast<int>(std::lround(*config_.x)), static_cast<int>(std::lround(*config_.y)));
  } else if (config_.center) {
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  }
  if (config_.maximized) gtk_window_maximize(w);
}

void Window::cover(const Rect& area) {
  GtkWindow* w = GTK_WINDOW(window_);
  GtkWidget* view = GTK_WIDGET(view_);
  if (view_band_ > 0) {
    // The window asks for the whole area itself, the view for its band across it.
    gtk_widget_set_size_request(window_, area.width, area.height);
    gtk_widget_set_size_request(view, area.width, view_band_);
  } else {
    gtk_widget_set_size_request(view, area.width, area.height);
  }
  // (Far left of any monitor a screen can have, still within X's 16-bit coordinates.)
  constexpr int kOffScreenX = -30000;
  gtk_window_move(w, off_screen_ ? kOffScreenX : area.x, area.y);
  gtk_window_resize(w, area.width, area.height);
  if (band_only_shown_) set_shown_area(window_, 0, 0, area.width, view_band_);
}

void Window::cover_primary_monitor() {
  if (!window_ || !view_ || !config_.fullscreen) return;
  if (auto m = app_.primary_monitor()) cover(logical_rect(*m));
}

void Window::keep_off_screen(bool off) {
  if (!window_ || !view_ || !config_.fullscreen || off_screen_ == off) return;
  off_screen_ = off;
  cover_primary_monitor();
}

void Window::apply_background() {
  if (config_.background.empty() || config_.transparent) return;
  GdkRGBA colour;
  if (!gdk_rgba_parse(&colour, config_.background.c_str())) return;
  // The window is mapped before its page has painted a frame (at the load's commit); until
  // then the toolkit paints the window in its theme's colour, a light grey, and the view
  // nothing. Both take the page's own colour instead, so the page's first frame follows a
  // window of its colour rather than a flash of another.
  colour.alpha = 1.0;
  webkit_web_view_set_background_color(view_, &colour);
  auto css = Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
  gchar* colour_text = gdk_rgba_to_string(&colour);
  const std::string rule = std::string("window { background-color: ") + colour_text + "; background-image: none; }";
  g_free(colour_text);
  if (gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr)) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
}

void Window::confine_view_to_top(int height) {
  if (!window_ || !view_) return;
  GtkWidget* view = GTK_WIDGET(view_);
  int width = -1, full = -1;
  gtk_widget_get_size_request(view, &width, &full);
  if (full < 0) gtk_window_get_size(GTK_WINDOW(window_), nullptr, &full);
  // The window asks for its whole size itself (one that cannot be resized takes the size
  // its content asks for).
  gtk_widget_set_size_request(window_, width, full);
  gtk_widget_set_valign(view, GTK_ALIGN_START);
  gtk_widget_set_size_request(view, width, height);
  view_band_ = height;
}

void Window::on_destroy(GtkWidget*, void* data) {
  auto* self = static_cast<Window*>(data);
  self->alive_ = false;
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->app_.window_destroyed(self->config_.label);
}

int Window::on_configure(GtkWidget*, GdkEventConfigure* event, void* data) {
  auto* self = static_cast<Window*>(data);
  const int s = gtk_widget_get_scale_factor(self->window_);
  const PhysicalSize size{event->width * s, event->height * s};
  if (size != self->reported_size_) {
    self->reported_size_ = size;
    self->report_resized();
  }
  return FALSE;
}

// Sees each press before the view does, and lets it go on to the view.
int Window::on_press(GtkWidget*, GdkEventButton* event, void* data) {
  if (event->type == GDK_BUTTON_PRESS && event->button == 1)
    static_cast<Window*>(data)->primary_press_ =
        RootPoint{static_cast<int>(std::lround(event->x_root)), static_cast<int>(std::lround(event->y_root))};
  return FALSE;
}

namespace {

// How a web process ended, as the program tells it; nothing for an end the program asked for.
const char* unexpected_end(int reason) {
  switch (static_cast<WebKitWebProcessTerminationReason>(reason)) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return nullptr;
  }
  return "for a reason WebKit does not name";
}

}  // namespace

// The page and every listener it had are gone with its process; the application loads it
// again once every handler of the end has run.
void Window::on_page_process_terminated(WebKitWebView*, int reason, void* data) {
  const char* why = unexpected_end(reason);
  if (why == nullptr) return;
  auto* self = static_cast<Window*>(data);
  self->listened_.clear();
  self->app_.page_process_ended(self->config_.label, why);
}

void Window::load_page_again() {
  if (!view_) return;
  webkit_web_view_load_uri(view_, page_uri(config_.url).c_str());
}

namespace {

void bring_back_from_minimised(GtkWidget* widget) {
  map_again(widget);
  gtk_window_deiconify(GTK_WINDOW(widget));
}

}  // namespace

int Window::on_state(GtkWidget* widget, GdkEventWindowState* event, void* data) {
  auto* self = static_cast<Window*>(data);
  // Some window managers offer to minimise every framed window whatever its hints say
  // (openbox keeps its minimise button and action for any window that is not a toolbar or
  // a menu): a window that is not minimizable comes straight back.
  if (!self->config_.minimizable && (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0 &&
      (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0) {
    // The toolkit may still take the window for mapped and ask for nothing: mapping it asks
    // its window manager to bring it back (ICCCM), whatever the toolkit thinks.
    bring_back_from_minimised(widget);
    // A window manager may tell the new state before it has unmapped the window, and then
    // take this first request for one about a window still shown (metacity did, now and
    // then): asked again a moment later, once it is done.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 250,
        +[](gpointer data) -> gboolean {
          auto* window = static_cast<GtkWidget*>(data);
          GdkWindow* g = gtk_widget_get_window(window);
          if (g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED) != 0) bring_back_from_minimised(window);
          return G_SOURCE_REMOVE;
        },
        g_object_ref(widget), g_object_unref);
  }
  constexpr int kReported = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_FULLSCREEN;
  if (event->changed_mask & kReported) self->report_resized();
  return FALSE;
}

void Window::report_resized() {
  // Only a page that listens hears it (App::deliver checks), so an unheard resize costs nothing.
  if (!listens(std::string(kResizedEvent))) return;
  app_.emit_to(config_.label, kResizedEvent, {{"width", reported_size_.width}, {"height", reported_size_.height}});
}

std::string Window::current_uri() const {
  if (!view_) return {};
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

void Window::reveal(bool present) {
  if (!window_) return;
  if (held_hidden_) {
    show_when_released_ = true;
    return;
  }
  if (!gtk_widget_get_visible(window_)) bench_trace(config_.label, "shown");
  gtk_widget_show_all(window_);
  // An unmanaged window unmapped by someone else (a tool) is still mapped for GTK. (A
  // managed one is left alone: mapping it again would ask its window manager to bring
  // it back from minimised.)
  if (kept_on_top(window_)) map_again(window_);
  if (present) gtk_window_present(GTK_WINDOW(window_));
}

WindowResult Window::show() {
  return on_main([this]() -> WindowResult {
    reveal(false);
    return {};
  });
}

WindowResult Window::realize() {
  return on_main([this]() -> WindowResult {
    gtk_widget_realize(window_);
    return {};
  });
}

WindowResult Window::hide() {
  return on_main([this]() -> WindowResult {
    show_when_released_ = false;
    gtk_widget_hide(window_);
    return {};
  });
}

WindowResult Window::hold_hidden(bool held) {
  return on_main([this, held]() -> WindowResult {
    if (held == held_hidden_) return {};
    if (held) {
      show_when_released_ = gtk_widget_get_visible(window_);
      held_hidden_ = true;
      gtk_widget_hide(window_);
    } else {
      held_hidden_ = false;
      if (show_when_released_) gtk_widget_show_all(window_);
    }
    return {};
  });
}

WindowResult Window::set_focus() {
  return on_main([this]() -> WindowResult {
    // Presenting maps the window: one held hidden only remembers to be shown.
    reveal(true);
    return {};
  });
}

WindowResult Window::minimize() {
  return on_main([this]() -> WindowResult {
    gtk_window_iconify(GTK_WINDOW(window_));
    return {};
  });
}

WindowResult Window::unminimize() {
  return on_main([this]() -> WindowResult {
    gtk_window_deiconify(GTK_WINDOW(window_));
    return {};
  });
}

WindowResult Window::bring_forward(Minimised minimised) {
  WindowResult result = show();
  if (minimised == Minimised::Restored) {
    if (auto r = unminimize(); !r && result) result = r;
  }
  if (auto r = set_focus(); !r && result) result = r;
  return result;
}

WindowResult Window::maximize() {
  return on_main([this]() -> WindowResult {
    gtk_window_maximize(GTK_WINDOW(window_));
    return {};
  });
}

WindowResult Window::unmaximize() {
  return on_main([this]() -> WindowResult {
    gtk_window_unmaximize(GTK_WINDOW(window_));
    return {};
  });
}

std::expected<bool, std::string> Window::is_maximized() {
  return on_main([this]() -> std::expected<bool, std::string> { return gtk_window_is_maximized(GTK_WINDOW(window_)); });
}

std::expected<bool, std::string> Window::is_minimized() {
  return on_main([this]() -> std::expected<bool, std::string> {
    GdkWindow* g = gtk_widget_get_window(window_);
    return g != nullptr && (gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

std::expected<bool, std::string> Window::is_visible() {
  return on_main([this]() -> std::expected<bool, std::string> { return gtk_widget_get_visible(window_) != 0; });
}

WindowResult Window::close() {
  return on_main([this]() -> WindowResult {
    gtk_widget_destroy(window_);
    return {};
  });
}

WindowResult Window::start_dragging() {
  return on_main([this]() -> WindowResult {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::unexpected(std::string("no pointer device"));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The page asks once the pointer has moved with the button down, and the request reaches
    // us a moment later: on a busy machine the pointer is far along by then. The window
    // manager moves the window by how far the pointer goes from the point it is given, so
    // while the button is still down that point is the press: the spot pressed stays under
    // the pointer.
    GdkModifierType held{};
    if (GdkWindow* own = gtk_widget_get_window(window_)) gdk_device_get_state(pointer, own, nullptr, &held);
    if (primary_press_ && (held & GDK_BUTTON1_MASK) != 0) {
      x = primary_press_->x;
      y = primary_press_->y;
    }
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
    return {};
  });
}

WindowResult Window::center() {
  return on_main([this]() -> WindowResult {
    auto m = app_.primary_monitor();
    if (!m) return std::unexpected(std::string("no monitor"));
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    const LogicalRect r = logical_rect(*m);
    const int x = static_cast<int>(std::lround(r.x + (r.width - w) / 2.0));
    const int y = static_cast<int>(std::lround(r.y + (r.height - h) / 2.0));
    gtk_window_move(GTK_WINDOW(window_), x, y);
    return {};
  });
}

std::expected<PhysicalPosition, std::string> Window::outer_position() {
  return on_main([this]() -> std::expected<PhysicalPosition, std::string> {
    int x = 0, y = 0;
    GdkWindow* g = gtk_widget_get_window(window_);
    if (moved_while_hidden_) {
      // It goes there when next shown.
      x = moved_while_hidden_->x;
      y = moved_while_hidden_->y;
    } else if (shown_before_ && g && !gtk_widget_get_mapped(window_)) {
      // Hidden after it was shown: GTK would answer where it was first shown, but the
      // display server keeps it where it last was, and shows it there again.
      GdkRectangle frame{};
      gdk_window_get_frame_extents(g, &frame);
      x = frame.x;
      y = frame.y;
    } else {
      gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    }
    const int s = gtk_widget_get_scale_factor(window_);
    return PhysicalPosition{x * s, y * s};
  });
}

WindowResult Window::set_outer_position(PhysicalPosition p) {
  return on_main([this, p]() -> WindowResult {
    const int s = std::max(1, gtk_widget_get_scale_factor(window_));
    gtk_window_move(GTK_WINDOW(window_), p.x / s, p.y / s);
    if (shown_before_ && !gtk_widget_get_mapped(window_)) moved_while_hidden_ = RootPoint{p.x / s, p.y / s};
    return {};
  });
}

std::expected<PhysicalSize, std::string> Window::outer_size() {
  return on_main([this]() -> std::expected<PhysicalSize, std::string> {
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    const int s = gtk_widget_get_scale_factor(window_);
    return PhysicalSize{w * s, h * s};
  });
}

std::expected<double, std::string> Window::scale_factor() {
  return on_main([this]() -> std::expected<double, std::string> {
    return static_cast<double>(gtk_widget_get_scale_factor(window_));
  });
}

WindowResult Window::set_ignore_cursor_events(bool ignore) {
  return on_main([this, ignore]() -> WindowResult {
    set_click_through(window_, ignore);
    return {};
  });
}

void Window::eval(std::string script) {
  auto self = shared_from_this();
  auto run = [self, script = std::move(script)] {
    if (!self->alive() || !self->view_) return;
    webkit_web_view_evaluate_javascript(self->view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  };
  if (on_main_thread())
    run();
  else
    post_to_main(std::move(run));
}

bool Window::listens(const std::string& event) const {
  return std::find(listened_.begin(), listened_.end(), event) != listened_.end();
}

void Window::add_listen(const std::string& event) {
  if (!listens(event)) listened_.push_back(event);
}

void Window::remove_listen(const std::string& event) { std::erase(listened_, event); }

void Window::show_only_top(int height) {
  confine_view_to_top(height);
  if (!window_) return;
  int width = -1;
  gtk_widget_get_size_request(window_, &width, nullptr);
  if (width <= 0) gtk_window_get_size(GTK_WINDOW(window_), &width, nullptr);
  set_shown_area(window_, 0, 0, width, height);
  band_only_shown_ = true;
}

void Window::when_destroyed(std::function<void()> fn) {
  if (!window_) return;
  (void)connect_owned(window_, "destroy",
                      G_CALLBACK(+[](GtkWidget*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
                      std::move(fn));
}

void Window::when_page_process_ends(std::function<void()> fn) {
  if (!view_) return;
  (void)connect_owned(view_, "web-process-terminated",
                      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                        if (unexpected_end(reason) == nullptr) return;
                        (*static_cast<std::function<void()>*>(data))();
                      }),
                      std::move(fn));
}

unsigned long Window::x11_id() {
  auto id = on_main([this]() -> std::expected<unsigned long, std::string> {
    GdkWindow* g = window_ ? gtk_widget_get_window(window_) : nullptr;
    if (!g) return 0UL;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_WINDOW(g)) return gdk_x11_window_get_xid(g);
#endif
    return 0UL;
  });
  return id.value_or(0);
}

}  // namespace shell
