/*
 * Keeps a painted window with the wave animation over the toolbar's wave rectangle, stacked below
 * the toolbar. apply() takes a report, rebuilds the painter and motion when the pill changes, and
 * turns the frame timer on or off. On each tick, render() advances the motion and either sends
 * only the changed pixels or asks GTK to redraw. The toolbar's configure, map, unmap, map-event,
 * unmap-event and destroy signals and the screen's composited flag all feed update_window(). That
 * method shows the window only while the toolbar is shown, the screen is composited and the wave
 * is non-empty. Every handler is connected with `this` as its data, so the handlers can be
 * disconnected by data.
 */
#include "core/drawing/toolbar_wave.h"

#include <gtk/gtk.h>

#include "shell/painted_window.h"

namespace drawing {

// Offsets the wave's rectangle, given relative to the toolbar, by the toolbar's origin: a toolbar
// at (200, 50) and a wave at (10, 4) give a window at (210, 54). With no wave, the place stays
// default-constructed.
WaveWindowPlace wave_window_place(const FollowedWindow& toolbar, const WaveRect* wave, bool composited) {
  WaveWindowPlace place;
  if (!wave) return place;
  place.x = toolbar.x + wave->x;
  place.y = toolbar.y + wave->y;
  place.width = wave->width;
  place.height = wave->height;
  place.shown = toolbar.mapped && composited && !wave->empty();
  return place;
}

ToolbarWave::ToolbarWave() : timer_(kWaveFrameIntervalMs, [this] { render(false); }) {
  window_ = std::make_unique<shell::PaintedWindow>("toolbar wave", [this](cairo_t* cr) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // SOURCE with a transparent colour clears the window while there is no painter or surface,
    // rather than blending over old pixels.
    if (painter_ && painter_->surface())
      cairo_set_source_surface(cr, painter_->surface(), 0, 0);
    else
      cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
  });
  timer_.watch(window_->widget());
  GdkScreen* screen = gtk_widget_get_screen(window_->widget());
  screen_ = screen;
  // The screen is kept so that the destructor can disconnect this handler.
  g_signal_connect(screen, "composited-changed", G_CALLBACK(&ToolbarWave::on_composited_changed), this);
}

ToolbarWave::~ToolbarWave() {
  // Disconnects the toolbar's and screen's handlers before the window goes, so no signal reaches
  // this object while it is torn down.
  release_toolbar();
  if (screen_) g_signal_handlers_disconnect_by_data(screen_, this);
  window_.reset();
}

GtkWidget* ToolbarWave::window() const { return window_->widget(); }

void ToolbarWave::follow(GtkWidget* toolbar) {
  // Disconnects any previously followed toolbar first, so its signals stop calling into this
  // object.
  release_toolbar();
  toolbar_ = toolbar;
  if (!toolbar_) return;
  window_->keep_below(toolbar_);
  toolbar_shown_ = gtk_widget_get_mapped(toolbar_);
  g_signal_connect(toolbar_, "configure-event", G_CALLBACK(&ToolbarWave::on_toolbar_configure), this);
  // Connected after GTK's own handlers, so the gtk_widget_get_mapped check in update_window
  // already sees the new state.
  g_signal_connect_after(toolbar_, "map", G_CALLBACK(&ToolbarWave::on_toolbar_map), this);
  g_signal_connect_after(toolbar_, "unmap", G_CALLBACK(&ToolbarWave::on_toolbar_unmap), this);
  // Unmapped by someone else (a window manager, a tool such as xdotool), the toolbar is
  // still mapped for GTK; only the display server's events tell.
  g_signal_connect(toolbar_, "map-event", G_CALLBACK(&ToolbarWave::on_toolbar_map_event), this);
  g_signal_connect(toolbar_, "unmap-event", G_CALLBACK(&ToolbarWave::on_toolbar_unmap_event), this);
  g_signal_connect(toolbar_, "destroy", G_CALLBACK(&ToolbarWave::on_toolbar_destroy), this);
  update_window();
}

void ToolbarWave::release_toolbar() {
  if (toolbar_) g_signal_handlers_disconnect_by_data(toolbar_, this);
  toolbar_ = nullptr;
}

void ToolbarWave::apply(const std::optional<WaveReport>& spec) {
  // A restart happens when a spec appears, disappears or brings a different pill; a new percent
  // alone keeps the painter and motion, so the wave moves on smoothly.
  const bool restart = !spec || !spec_ || spec->pill != spec_->pill;
  spec_ = spec;
  if (!spec) {
    painter_.reset();
  } else if (restart) {
    painter_ = std::make_unique<WavePainter>(spec->pill);
    motion_ = WaveMotion(spec->pill.height);
    // Resets the clock so that render's time counts from 0 for the new painter.
    start_us_ = g_get_monotonic_time();
  }
  update_window();
  render(restart);
  // Outside a tick of the frame timer, which would send the frame on.
  shell::PaintedWindow::flush();
  timer_.set_wanted(spec_.has_value());
}

void ToolbarWave::update_window() {
  FollowedWindow followed;
  // Both flags must hold: toolbar_shown_ follows the display server's events, and the GTK mapped
  // flag follows GTK's own state.
  if (toolbar_ && toolbar_shown_ && gtk_widget_get_mapped(toolbar_)) {
    if (GdkWindow* g = gtk_widget_get_window(toolbar_)) {
      followed.mapped = true;
      gdk_window_get_origin(g, &followed.x, &followed.y);
    }
  }
  const bool composited = screen_ && gdk_screen_is_composited(static_cast<GdkScreen*>(screen_));
  const WaveWindowPlace next = wave_window_place(followed, painter_ ? &painter_->rect() : nullptr, composited);
  // Placing is done only when the window moved or was hidden, so repeated configure events don't
  // re-place an unchanged window.
  const bool moved =
      next.x != place_.x || next.y != place_.y || next.width != place_.width || next.height != place_.height;
  place_ = next;
  if (!next.shown) {
    window_->hide();
    return;
  }
  if (moved || !window_->visible()) window_->place(next.x, next.y, next.width, next.height);
  window_->show();
}

void ToolbarWave::render(bool force) {
  if (!painter_ || !spec_) {
    window_->redraw();
    return;
  }
  // Monotonic time is in microseconds; dividing by 1000 gives milliseconds, so 1,500,000 µs
  // becomes t = 1500.
  const double t = double(g_get_monotonic_time() - start_us_) / 1000;
  motion_.advance_to(spec_->percent, t);
  painter_->render(motion_.current(), t);
  ++frames_;
  // The motion and painter still advance while the window is unmapped, so time keeps running, but
  // no pixels are sent.
  if (!window_->mapped()) return;
  // The painter's device pixels map one to one onto the window's only at the same scale;
  // otherwise, and for a new wave (the window may be about to show), GTK draws the frame.
  const bool direct = gtk_widget_get_scale_factor(window_->widget()) == painter_->pill().scale;
  const WaveRect& changed = painter_->changed();
  if (force || !direct) {
    window_->redraw();
  } else if (!changed.empty()) {
    window_->put(painter_->surface(), changed.x, changed.y, changed.width, changed.height);
    // Counts the device pixels sent directly, for example 40 × 8 = 320 for one changed rectangle.
    pixels_sent_ += std::uint64_t(changed.width) * std::uint64_t(changed.height);
  }
}

int ToolbarWave::on_toolbar_configure(GtkWidget*, void*, void* data) {
  auto* self = static_cast<ToolbarWave*>(data);
  self->update_window();
  // The toolbar may have been raised or restacked as well as moved.
  if (self->place_.shown) self->window_->restack();
  return FALSE;
}

void ToolbarWave::on_toolbar_map(GtkWidget*, void* data) { static_cast<ToolbarWave*>(data)->set_toolbar_shown(true); }

void ToolbarWave::on_toolbar_unmap(GtkWidget*, void* data) {
  static_cast<ToolbarWave*>(data)->set_toolbar_shown(false);
}

int ToolbarWave::on_toolbar_map_event(GtkWidget*, void*, void* data) {
  static_cast<ToolbarWave*>(data)->set_toolbar_shown(true);
  return FALSE;
}

int ToolbarWave::on_toolbar_unmap_event(GtkWidget*, void*, void* data) {
  static_cast<ToolbarWave*>(data)->set_toolbar_shown(false);
  return FALSE;
}

void ToolbarWave::set_toolbar_shown(bool shown) {
  toolbar_shown_ = shown;
  update_window();
}

void ToolbarWave::on_toolbar_destroy(GtkWidget*, void* data) {
  // On destruction, drops the toolbar's handlers, hides the window and stops the frame timer,
  // since there is nothing left to follow.
  auto* self = static_cast<ToolbarWave*>(data);
  self->release_toolbar();
  self->update_window();
  self->timer_.set_wanted(false);
}

void ToolbarWave::on_composited_changed(void*, void* data) { static_cast<ToolbarWave*>(data)->update_window(); }

}  // namespace drawing
