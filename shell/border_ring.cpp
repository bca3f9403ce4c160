/*
 * Shows an animated ring along a monitor's edges, and a label, each in its own undecorated,
 * always-on-top, click-through window: one per ring side plus one for the label. apply() cleans
 * the requested spec and creates the windows once. It rebuilds the ring painter only when width or
 * radius change, and the label painter only when its text changes, then places, renders and shows
 * or hides the windows. A 33 ms timer re-renders only while the ring is enabled and some window is
 * mapped; map and unmap signals keep mapped_ current through each window's Slot.
 */
#include "shell/border_ring.h"

#include <cmath>

#include <gtk/gtk.h>

namespace shell {
namespace {

constexpr unsigned kFrameIntervalMs = 33;  // 30 frames a second
constexpr const char* kTitles[kBorderWindows] = {"border ring top", "border ring bottom", "border ring left",
                                                 "border ring right", "border ring label"};
constexpr int kLabel = static_cast<int>(BorderWindow::Label);

// Values the painters can use: anything not a finite, non-negative number counts as 0.
double non_negative(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

// Which animation a kind runs: a browser keeps an animation going while its name stays.
int animation_of(RingKind kind) {
  // Linear and Radial share one animation, so apply() keeps the ring's clock when switching
  // between them but restarts it on a switch to or from Conic.
  switch (kind) {
    case RingKind::Conic: return 0;
    case RingKind::Linear:
    case RingKind::Radial: return 1;
    case RingKind::NoRing: break;
  }
  return 2;
}

// The fraction of the current period elapsed, in [0, 1): 2.5 s with a 1 s period gives 0.5; a
// non-positive or NaN period or time gives 0.
double cycle(double seconds, double period) {
  if (!(period > 0) || !(seconds > 0)) return 0;
  const double f = seconds / period;
  const double r = f - std::floor(f);
  return r >= 1 ? 0 : r;
}

}  // namespace

BorderRing::BorderRing(MonitorArea monitor) : monitor_(monitor) {
  monitor_.width = std::max(0, monitor_.width);
  monitor_.height = std::max(0, monitor_.height);
  monitor_.scale = std::max(1, monitor_.scale);
}

BorderRing::~BorderRing() {
  // The timer goes first so no tick renders into a dying object, and handlers are disconnected
  // before each destroy so an unmap it brings does not reach this object.
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
  for (int i = 0; i < kBorderWindows; ++i) {
    if (!windows_[i]) continue;
    g_signal_handlers_disconnect_by_data(windows_[i], &slots_[i]);
    gtk_widget_destroy(windows_[i]);
    windows_[i] = nullptr;
  }
}

void BorderRing::create_windows() {
  // The loop fills every slot, so a first window means all of them exist.
  if (windows_[0]) return;
  for (int i = 0; i < kBorderWindows; ++i) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(widget);
    gtk_window_set_title(w, kTitles[i]);
    gtk_window_set_decorated(w, FALSE);
    gtk_window_set_resizable(w, FALSE);
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
    gtk_window_set_keep_above(w, TRUE);
    gtk_window_set_accept_focus(w, FALSE);
    gtk_window_set_focus_on_map(w, FALSE);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) gtk_widget_set_visual(widget, rgba);
    gtk_widget_set_app_paintable(widget, TRUE);
    // Set on the widget: GTK re-applies it whenever the window is realized.
    cairo_region_t* empty = cairo_region_create();
    // An empty input region lets every click pass through to whatever lies below the window.
    gtk_widget_input_shape_combine_region(widget, empty);
    cairo_region_destroy(empty);

    // The static callbacks find this object and the window's index through its Slot, kept in
    // slots_ for the ring's lifetime.
    slots_[i] = {this, i};
    g_signal_connect(widget, "draw", G_CALLBACK(&BorderRing::on_draw), &slots_[i]);
    g_signal_connect(widget, "map-event", G_CALLBACK(&BorderRing::on_map), &slots_[i]);
    g_signal_connect(widget, "unmap-event", G_CALLBACK(&BorderRing::on_unmap), &slots_[i]);
    windows_[i] = widget;
  }
}

void BorderRing::place(int index, const RingRect& rect) {
  GtkWidget* w = windows_[index];
  rects_[index] = rect;
  // The rectangle is kept even when empty, so a later show moves the window to it; an empty one
  // leaves size and position as they were.
  if (rect.empty()) return;
  gtk_widget_set_size_request(w, rect.width, rect.height);
  gtk_window_resize(GTK_WINDOW(w), rect.width, rect.height);
  gtk_window_move(GTK_WINDOW(w), monitor_.x + rect.x, monitor_.y + rect.y);
}

void BorderRing::set_shown(int index, bool shown) {
  GtkWidget* w = windows_[index];
  if (!w) return;
  if (shown) {
    if (!gtk_widget_get_visible(w)) {
      gtk_widget_show(w);
      // A window shown again may come back where it was hidden: place it once more.
      gtk_window_move(GTK_WINDOW(w), monitor_.x + rects_[index].x, monitor_.y + rects_[index].y);
    }
    gtk_widget_queue_draw(w);
  } else if (gtk_widget_get_visible(w)) {
    gtk_widget_hide(w);
  }
}

void BorderRing::apply(const BorderSpec& requested) {
  BorderSpec spec = requested;
  // A negative or NaN value becomes 0, so a period of -1 gives 0.
  spec.period = non_negative(spec.period);
  spec.delay = non_negative(spec.delay);
  spec.width = non_negative(spec.width);
  spec.radius = non_negative(spec.radius);
  spec.label_period = non_negative(spec.label_period);

  const bool was_enabled = spec_.enabled;
  // The painters are kept, so enabling again with the same width, radius and label rebuilds
  // neither.
  if (!spec.enabled) {
    // The rest of the last shown ring stays: it is what the windows and painters were built for.
    spec_.enabled = false;
    for (int i = 0; i < kBorderWindows; ++i) set_shown(i, false);
    update_timer();
    return;
  }
  create_windows();
  const std::int64_t now = g_get_monotonic_time();

  // Compared with the last applied spec, which is kept even while disabled.
  const bool geometry_changed = !ring_ || spec.width != spec_.width || spec.radius != spec_.radius;
  if (geometry_changed) {
    ring_ = std::make_unique<RingPainter>(monitor_.width, monitor_.height, spec.width, spec.radius, monitor_.scale);
    for (int i = 0; i < kRingSides; ++i) place(i, ring_->layout().strips[i]);
  }
  const bool text_changed = !label_ || spec.label != spec_.label;
  if (text_changed) label_ = std::make_unique<LabelPainter>(spec.label, monitor_.scale);
  // The label's place depends on both the ring width and the label's box, so a change in either
  // moves it.
  if (text_changed || geometry_changed) {
    label_place_ =
        label_placement(monitor_.width, monitor_.height, spec.width, label_->box_width(), label_->box_height());
    label_->place(label_place_);
    place(kLabel, label_place_.window);
  }

  // start_us_ clocks the label and ring_start_us_ the ring: enabling restarts both, and a change
  // of animation restarts only the ring, e.g. Conic to Linear but not Linear to Radial.
  if (!was_enabled) {
    start_us_ = now;
    ring_start_us_ = now;
  } else if (animation_of(spec.kind) != animation_of(spec_.kind)) {
    ring_start_us_ = now;
  }
  // render reads spec_, so it is stored first; force draws even an unchanged phase for painters
  // just built.
  spec_ = spec;
  render(now, true);

  for (int i = 0; i < kRingSides; ++i)
    set_shown(i, spec_.kind != RingKind::NoRing && ring_->surface(static_cast<RingSide>(i)) != nullptr);
  set_shown(kLabel, label_->surface() != nullptr);
  // mapped_ changes only when a map event arrives, so for windows just shown the timer starts from
  // on_map.
  update_timer();
}

bool BorderRing::ring_drawn() const { return spec_.enabled && ring_ && spec_.kind != RingKind::NoRing; }

void BorderRing::render(std::int64_t now, bool force) {
  if (!spec_.enabled) return;
  bool drew = false;
  if (ring_drawn()) {
    const double phase = ring_phase(double(now - ring_start_us_) / 1e6, spec_.delay, spec_.period);
    // Redrawn only when the phase moves, and only mapped windows are asked to draw.
    if (force || phase != ring_phase_) {
      ring_->render(spec_.kind, phase);
      ring_phase_ = phase;
      drew = true;
      for (int i = 0; i < kRingSides; ++i)
        if (mapped_[i]) gtk_widget_queue_draw(windows_[i]);
    }
  }
  if (label_ && label_->surface()) {
    const double phase = cycle(double(now - start_us_) / 1e6, spec_.label_period);
    if (force || phase != label_phase_) {
      label_->render(phase);
      label_phase_ = phase;
      drew = true;
      if (mapped_[kLabel]) gtk_widget_queue_draw(windows_[kLabel]);
    }
  }
  if (drew) ++frames_;
}

void BorderRing::update_timer() {
  bool shown = false;
  for (bool m : mapped_) shown = shown || m;
  const bool want = spec_.enabled && shown;
  if (want && !timer_) {
    timer_ = g_timeout_add(kFrameIntervalMs, &BorderRing::on_tick, this);
  } else if (!want && timer_) {
    g_source_remove(timer_);
    timer_ = 0;
  }
}

int BorderRing::on_tick(void* data) {
  auto* self = static_cast<BorderRing*>(data);
  self->render(g_get_monotonic_time(), false);
  // Runs until update_timer or the destructor removes the source.
  return G_SOURCE_CONTINUE;
}

int BorderRing::on_draw(GtkWidget*, void* context, void* data) {
  auto* cr = static_cast<cairo_t*>(context);
  const auto* slot = static_cast<Slot*>(data);
  const BorderRing* self = slot->ring;
  cairo_surface_t* surface = nullptr;
  if (slot->index == kLabel) {
    if (self->label_) surface = self->label_->surface();
  } else if (self->ring_drawn()) {
    surface = self->ring_->surface(static_cast<RingSide>(slot->index));
  }
  // SOURCE replaces the window's pixels, alpha included, so a frame never blends over the last;
  // with no surface the window is painted fully transparent.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (surface)
    cairo_set_source_surface(cr, surface, 0, 0);
  else
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  return TRUE;
}

int BorderRing::on_map(GtkWidget*, void*, void* data) {
  const auto* slot = static_cast<Slot*>(data);
  slot->ring->mapped_[slot->index] = true;
  slot->ring->update_timer();
  return FALSE;
}

int BorderRing::on_unmap(GtkWidget*, void*, void* data) {
  const auto* slot = static_cast<Slot*>(data);
  slot->ring->mapped_[slot->index] = false;
  slot->ring->update_timer();
  return FALSE;
}

}  // namespace shell
