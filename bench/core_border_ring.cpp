// CPU cost of the native border ring on a 1920x1080 Xvfb display that this program starts
// (with xcompmgr when it is installed, as on a desktop): the ring animating at the default
// settings (conic, 5 s period, 3 px wide, radius 2 px, 30 frames a second) and the ring
// disabled, each measured over the same time; then the median time to render and paint
// one frame.
//
//   bench_core_border_ring [seconds per measurement, default 30]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "bench/bench_display.h"
#include "bench/bench_util.h"
#include "core/drawing/border_ring.h"

using bench::median;
using bench::on_path;
using bench::process_cpu_seconds;

namespace {

using Clock = std::chrono::steady_clock;

// Adds user and system time from `getrusage`. Callers only use differences between two readings.
double self_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// The VmRSS line gives kB after the tag. For "VmRSS:   51200 kB", `stod` skips the spaces, stops
// at " kB", and 51200 / 1024 gives 50.0 MiB. The result is 0 when the line is absent.
double rss_mib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Runs a fresh loop on the default context, so the ring's own timers keep firing while it waits.
// The duration is truncated to whole milliseconds, so 0.3 becomes 300 ms.
void run_loop_for(double seconds) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      static_cast<guint>(seconds * 1000),
      +[](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

// Each field is a difference over one measurement. CPU figures and wall time are in seconds.
struct Sample {
  double self = 0, server = 0, compositor = 0, wall = 0;
  std::uint64_t frames = 0;
  std::uint64_t pixels = 0;  // sent to the windows
};

// Takes counters before and after one timed loop. When there is no compositor its pid is -1, and
// `process_cpu_seconds` returns 0 for it, so the compositor field stays 0.
Sample measure(drawing::BorderRing& ring, double seconds, pid_t xvfb, pid_t compositor) {
  const double s0 = self_cpu_seconds(), x0 = process_cpu_seconds(xvfb), c0 = process_cpu_seconds(compositor);
  const auto f0 = ring.frames();
  const auto p0 = ring.pixels_sent();
  const auto t0 = Clock::now();
  run_loop_for(seconds);
  Sample out;
  out.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  out.self = self_cpu_seconds() - s0;
  out.server = process_cpu_seconds(xvfb) - x0;
  out.compositor = process_cpu_seconds(compositor) - c0;
  out.frames = ring.frames() - f0;
  out.pixels = ring.pixels_sent() - p0;
  return out;
}

// CPU shares are relative to wall time: 0.6 s of process CPU over 30 s is 2.00 %. Pixels per frame
// falls back to 0 when no frame ran, avoiding a division by zero.
void print(const char* what, const Sample& s, bool with_compositor) {
  fmt::print("{:<34} process {:5.2f} % of one core   Xvfb {:5.2f} %{}   {:.1f} frames/s   {:.0f} pixels sent a frame\n",
             what, 100 * s.self / s.wall, 100 * s.server / s.wall,
             with_compositor ? fmt::format("   xcompmgr {:5.2f} %", 100 * s.compositor / s.wall) : std::string(),
             s.frames / s.wall, s.frames ? double(s.pixels) / s.frames : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  // A missing or non-numeric argument gives 0 from `atof`, which is raised to the 1 s minimum.
  const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 30.0;
  bench::OwnDisplay own;
  if (auto ended = own.start()) return *ended;
  const pid_t xvfb = own.xvfb, compositor = own.compositor;
  const std::string& display = own.number;
  // `OwnDisplay::start` has already pointed DISPLAY at the private server, so GTK opens there.
  if (!gtk_init_check(nullptr, nullptr)) {
    fmt::print(stderr, "cannot open display :{}\n", display);
    return 1;
  }
  run_loop_for(0.3);  // the compositor takes over the screen

  drawing::BorderStyle spec;
  spec.enabled = true;
  spec.kind = drawing::RingKind::Conic;
  spec.period = 5;
  // The ring waits out this delay before animating; the 8.5 s wait below covers it.
  spec.delay = 8;
  spec.width = 3;   // 1 px + 2
  spec.radius = 2;  // 0 px + 2
  spec.label = {"Ombravista", "\xF0\x9F\x94\x86", "50"};

  fmt::print("border ring on a 1920x1080 Xvfb{}, {:.0f} s per measurement\n",
             compositor > 0 ? " with xcompmgr" : " (no compositor)", seconds);
  const double rss_before = rss_mib();
  int code = 0;
  {
    drawing::BorderRing ring({0, 0, 1920, 1080, 1});
    ring.apply(spec);
    // The ring stands still for its delay; measure once it moves.
    run_loop_for(spec.delay + 0.5);
    const Sample on = measure(ring, seconds, xvfb, compositor);
    const double rss_after = rss_mib();
    print("conic, 5 s, 3 px, radius 2, 30 fps:", on, compositor > 0);

    // A default `BorderStyle` disables the ring. The half second lets it settle before the idle
    // measurement.
    ring.apply(drawing::BorderStyle{});
    run_loop_for(0.5);
    const Sample off = measure(ring, seconds, xvfb, compositor);
    print("disabled:", off, compositor > 0);
    fmt::print("resident memory: +{:.1f} MiB with the ring shown\n", rss_after - rss_before);
    // A disabled ring that still ticks makes the program exit with 1, but the frame timings below
    // still run.
    if (ring.ticking()) {
      fmt::print(stderr, "the disabled ring still ticks\n");
      code = 1;
    }
  }

  // One frame as the windows draw it: render the strips and the label, then paint each
  // surface into a target of its size, as the draw handlers do.
  drawing::RingPainter painter(1920, 1080, spec.width, spec.radius);
  drawing::LabelPainter label(spec.label);
  label.place(drawing::label_placement(1920, 1080, spec.width, label.box_width(), label.box_height()));
  std::vector<cairo_surface_t*> targets;
  // One target per side, sized like its strip; empty strips get no target, and `paint` skips null
  // targets or sources.
  for (int i = 0; i < drawing::kRingSides; ++i) {
    const auto& r = painter.layout().strips[i];
    targets.push_back(r.empty() ? nullptr : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.width, r.height));
  }
  auto paint = [](cairo_surface_t* target, cairo_surface_t* source) {
    if (!target || !source) return;
    cairo_t* cr = cairo_create(target);
    // SOURCE replaces the target's pixels instead of blending, so each frame costs the same
    // whatever the previous frame left.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
  };
  // The target is sized from the label surface as it is now, before the timed frames.
  cairo_surface_t* label_target =
      label.surface() ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(label.surface()),
                                                   cairo_image_surface_get_height(label.surface()))
                      : nullptr;
  for (drawing::RingKind kind : {drawing::RingKind::Conic, drawing::RingKind::Linear, drawing::RingKind::Radial}) {
    std::vector<double> ring_us, label_us;
    for (int frame = 0; frame < 600; ++frame) {
      // 600 frames at 1/150 per frame sweep the phase from 0 to 3.99. The label gets that phase
      // divided by 1.6.
      const double phase = frame / 150.0;
      auto t0 = Clock::now();
      painter.render(kind, phase);
      for (int i = 0; i < drawing::kRingSides; ++i)
        paint(targets[i], painter.surface(static_cast<drawing::RingSide>(i)));
      auto t1 = Clock::now();
      label.render(phase / 1.6);
      paint(label_target, label.surface());
      auto t2 = Clock::now();
      // The first span, from t0 to t1, is the strips' render and paint; the second, from t1 to t2,
      // is the label's.
      ring_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      label_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    const char* name = kind == drawing::RingKind::Conic    ? "conic"
                       : kind == drawing::RingKind::Linear ? "linear"
                                                           : "radial";
    fmt::print("median frame: {:<6} strips {:6.1f} us ({} ring pixels), label {:5.1f} us\n", name, median(ring_us),
               painter.ring_pixels(), median(label_us));
  }
  // The painters' own surfaces are left to them; only the targets made here are destroyed.
  for (auto* t : targets)
    if (t) cairo_surface_destroy(t);
  if (label_target) cairo_surface_destroy(label_target);

  return code;
}
