#include "core/drawing/border_ring.h"

#include <cmath>

#include <gtk/gtk.h>

namespace drawing {
namespace {

constexpr unsigned kFrameIntervalMs = 33;  // 30 frames a second
constexpr const char* kTitles[kBorderWindows] = {"border ring top", "border ring bottom", "border ring left",
                                                 "border ring right", "border ring label"};
constexpr int kLabel = static_cast<int>(BorderWindow::Label);

// Values the painters can use: anything not a finite, non-negative number counts as 0.
double non_negative(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

// Which animation a kind runs: a browser keeps an animation going while its name stays.
int animation_of(RingKind kind) {
  switch (kind) {
    case RingKind::Conic: return 0;
    case RingKind::Linear:
    case RingKind::Radial: return 1;
    case RingKind::NoRing: break;
  }
  return 2;
}

double cycle(double seconds, double period) {
  if (!(period > 0) || !(seconds > 0)) return 0;
  const double f = seconds / period;
  const double r = f - std::floor(f);
  return r >= 1 ? 0 : r;
}

// Sizes and scales the painters can use.
MonitorArea usable(MonitorArea m) {
  m.width = std::max(0, m.width);
  m.height = std::max(0, m.height);
  m.scale = std::max(1, m.scale);
  return m;
}

}  // namespace

BorderRing::BorderRing(MonitorArea monitor)
    : monitor_(usable(monitor)), timer_(kFrameIntervalMs, [this] { render(g_get_monotonic_time(), false); }) {}

void BorderRing::set_monitor(MonitorArea monitor) {
  monitor = usable(monitor);
  if (monitor == monitor_) return;
  const bool rescaled = monitor.scale != monitor_.scale;
  monitor_ = monitor;
  // The painters are made again for the new area at the next apply: the ring's pixels
  // depend on the monitor's size, the label's on its scale alone.
  ring_.reset();
  if (rescaled) label_.reset();
  if (spec_.enabled) apply(spec_);
}

BorderRing::~BorderRing() = default;

GtkWidget* BorderRing::window(BorderWindow which) const {
  const auto& w = windows_[static_cast<int>(which)];
  return w ? w->widget() : nullptr;
}

void BorderRing::create_windows() {
  if (windows_[0]) return;
  for (int i = 0; i < kBorderWindows; ++i) {
    windows_[i] = std::make_unique<shell::PaintedWindow>(kTitles[i], [this, i](cairo_t* cr) { paint(i, cr); });
    timer_.watch(windows_[i]->widget());
  }
}

void BorderRing::place(int index, const RingRect& rect) {
  if (rect.empty()) return;
  windows_[index]->place(monitor_.x + rect.x, monitor_.y + rect.y, rect.width, rect.height);
}

void BorderRing::set_shown(int index, bool shown) {
  auto& w = windows_[index];
  if (!w) return;
  if (shown)
    w->show();
  else
    w->hide();
}

void BorderRing::apply(const BorderStyle& requested) {
  BorderStyle spec = requested;
  spec.period = non_negative(spec.period);
  spec.delay = non_negative(spec.delay);
  spec.width = non_negative(spec.width);
  spec.radius = non_negative(spec.radius);
  spec.label_period = non_negative(spec.label_period);

  const bool was_enabled = spec_.enabled;
  if (!spec.enabled) {
    // The rest of the last shown ring stays: it is what the windows and painters were built for.
    spec_.enabled = false;
    for (int i = 0; i < kBorderWindows; ++i) set_shown(i, false);
    timer_.set_wanted(false);
    return;
  }
  create_windows();
  const std::int64_t now = g_get_monotonic_time();

  const bool geometry_changed = !ring_ || spec.width != spec_.width || spec.radius != spec_.radius;
  if (geometry_changed) {
    ring_ = std::make_unique<RingPainter>(monitor_.width, monitor_.height, spec.width, spec.radius, monitor_.scale);
    for (int i = 0; i < kRingSides; ++i) place(i, ring_->layout().strips[i]);
  }
  const bool text_changed = !label_ || spec.label != spec_.label;
  if (text_changed) label_ = std::make_unique<LabelPainter>(spec.label, monitor_.scale);
  if (text_changed || geometry_changed) {
    label_place_ =
        label_placement(monitor_.width, monitor_.height, spec.width, label_->box_width(), label_->box_height());
    label_->place(label_place_);
    place(kLabel, label_place_.window);
  }

  if (!was_enabled) {
    start_us_ = now;
    ring_start_us_ = now;
  } else if (animation_of(spec.kind) != animation_of(spec_.kind)) {
    ring_start_us_ = now;
  }
  spec_ = spec;
  render(now, true);

  for (int i = 0; i < kRingSides; ++i)
    set_shown(i, spec_.kind != RingKind::NoRing && ring_->surface(static_cast<RingSide>(i)) != nullptr);
  set_shown(kLabel, label_->surface() != nullptr);
  timer_.set_wanted(true);
}

bool BorderRing::ring_drawn() const { return spec_.enabled && ring_ && spec_.kind != RingKind::NoRing; }

void BorderRing::render(std::int64_t now, bool force) {
  if (!spec_.enabled) return;
  bool drew = false;
  // A forced frame goes through GTK (the windows may be about to show); the others only send
  // the pixels that changed, straight to the windows. The frame timer sends them on with
  // the other animations' frames of the same tick.
  auto show = [&](int index, cairo_surface_t* surface, const RingRect& changed) {
    shell::PaintedWindow& w = *windows_[index];
    if (!w.mapped()) return;
    if (force) {
      w.redraw();
    } else if (!changed.empty()) {
      w.put(surface, changed.x, changed.y, changed.width, changed.height);
      pixels_sent_ += std::uint64_t(changed.width) * changed.height;
    }
  };
  if (ring_drawn()) {
    const double phase = ring_phase(double(now - ring_start_us_) / 1e6, spec_.delay, spec_.period);
    if (force || phase != ring_phase_) {
      ring_->render(spec_.kind, phase);
      ring_phase_ = phase;
      drew = true;
      for (int i = 0; i < kRingSides; ++i) {
        const auto side = static_cast<RingSide>(i);
        show(i, ring_->surface(side), ring_->changed(side));
      }
    }
  }
  if (label_ && label_->surface()) {
    const double phase = cycle(double(now - start_us_) / 1e6, spec_.label_period);
    if (force || phase != label_phase_) {
      label_->render(phase);
      label_phase_ = phase;
      drew = true;
      show(kLabel, label_->surface(), label_->changed());
    }
  }
  if (drew) ++frames_;
}

void BorderRing::paint(int index, cairo_t* cr) const {
  cairo_surface_t* surface = nullptr;
  if (index == kLabel) {
    if (label_) surface = label_->surface();
  } else if (ring_drawn()) {
    surface = ring_->surface(static_cast<RingSide>(index));
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (surface)
    cairo_set_source_surface(cr, surface, 0, 0);
  else
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
}

}  // namespace drawing
