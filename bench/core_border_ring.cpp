// CPU cost of the native border ring on a 1920x1080 Xvfb display that this program starts
// (with xcompmgr when it is installed, as on a desktop): the ring animating at the default
// settings (conic, 5 s period, 3 px wide, radius 2 px, 30 frames a second) and the ring
// disabled, each measured over the same time; then the median time to render and paint
// one frame.
//
//   bench_core_border_ring [seconds per measurement, default 30]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "bench/bench_util.h"
#include "core/drawing/border_ring.h"

extern char** environ;

using bench::median;

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool on_path(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Starts Xvfb on a free display; its display number, or empty.
std::string start_xvfb(pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               "-terminate"});
  close(fds[1]);
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&pfd, 1, 10000) > 0) {
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, n);
  }
  close(fds[0]);
  if (pid < 0 || number.find('\n') == std::string::npos) return {};
  number.pop_back();
  return number;
}

double self_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// User + system time of another process, from /proc.
double process_cpu_seconds(pid_t pid) {
  if (pid <= 0) return 0;
  std::ifstream in(fmt::format("/proc/{}/stat", pid));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  double utime = 0, stime = 0;
  for (int i = 3; fields >> f; ++i) {
    if (i == 14) utime = std::stod(f);
    if (i == 15) {
      stime = std::stod(f);
      break;
    }
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double rss_mib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void run_loop_for(double seconds) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(static_cast<guint>(seconds * 1000), +[](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

struct Sample {
  double self = 0, server = 0, compositor = 0, wall = 0;
  std::uint64_t frames = 0;
};

Sample measure(drawing::BorderRing& ring, double seconds, pid_t xvfb, pid_t compositor) {
  const double s0 = self_cpu_seconds(), x0 = process_cpu_seconds(xvfb), c0 = process_cpu_seconds(compositor);
  const auto f0 = ring.frames();
  const auto t0 = Clock::now();
  run_loop_for(seconds);
  Sample out;
  out.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  out.self = self_cpu_seconds() - s0;
  out.server = process_cpu_seconds(xvfb) - x0;
  out.compositor = process_cpu_seconds(compositor) - c0;
  out.frames = ring.frames() - f0;
  return out;
}

void print(const char* what, const Sample& s, bool with_compositor) {
  fmt::print("{:<34} process {:5.2f} % of one core   Xvfb {:5.2f} %{}   {:.1f} frames/s\n", what,
             100 * s.self / s.wall, 100 * s.server / s.wall,
             with_compositor ? fmt::format("   xcompmgr {:5.2f} %", 100 * s.compositor / s.wall) : std::string(),
             s.frames / s.wall);
}


}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 30.0;
  if (!on_path("Xvfb")) {
    fmt::print("Xvfb is not installed: nothing measured\n");
    return 0;
  }
  pid_t xvfb = -1, compositor = -1;
  const std::string display = start_xvfb(xvfb);
  if (display.empty()) {
    fmt::print(stderr, "Xvfb did not start\n");
    return 1;
  }
  setenv("DISPLAY", (":" + display).c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  if (on_path("xcompmgr")) compositor = spawn({"xcompmgr"});
  if (!gtk_init_check(nullptr, nullptr)) {
    fmt::print(stderr, "cannot open display :{}\n", display);
    return 1;
  }
  run_loop_for(0.3);  // the compositor takes over the screen

  drawing::BorderSpec spec;
  spec.enabled = true;
  spec.kind = drawing::RingKind::Conic;
  spec.period = 5;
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

    ring.apply(drawing::BorderSpec{});
    run_loop_for(0.5);
    const Sample off = measure(ring, seconds, xvfb, compositor);
    print("disabled:", off, compositor > 0);
    fmt::print("resident memory: +{:.1f} MiB with the ring shown\n", rss_after - rss_before);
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
  for (int i = 0; i < drawing::kRingSides; ++i) {
    const auto& r = painter.layout().strips[i];
    targets.push_back(r.empty() ? nullptr : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.width, r.height));
  }
  auto paint = [](cairo_surface_t* target, cairo_surface_t* source) {
    if (!target || !source) return;
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
  };
  cairo_surface_t* label_target = label.surface()
                                      ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                                                   cairo_image_surface_get_width(label.surface()),
                                                                   cairo_image_surface_get_height(label.surface()))
                                      : nullptr;
  for (drawing::RingKind kind : {drawing::RingKind::Conic, drawing::RingKind::Linear, drawing::RingKind::Radial}) {
    std::vector<double> ring_us, label_us;
    for (int frame = 0; frame < 600; ++frame) {
      const double phase = frame / 150.0;
      auto t0 = Clock::now();
      painter.render(kind, phase);
      for (int i = 0; i < drawing::kRingSides; ++i) paint(targets[i], painter.surface(static_cast<drawing::RingSide>(i)));
      auto t1 = Clock::now();
      label.render(phase / 1.6);
      paint(label_target, label.surface());
      auto t2 = Clock::now();
      ring_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      label_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    const char* name = kind == drawing::RingKind::Conic ? "conic" : kind == drawing::RingKind::Linear ? "linear" : "radial";
    fmt::print("median frame: {:<6} strips {:6.1f} us ({} ring pixels), label {:5.1f} us\n", name, median(ring_us),
               painter.ring_pixels(), median(label_us));
  }
  for (auto* t : targets)
    if (t) cairo_surface_destroy(t);
  if (label_target) cairo_surface_destroy(label_target);

  if (GdkDisplay* d = gdk_display_get_default()) gdk_display_close(d);
  if (compositor > 0) {
    kill(compositor, SIGTERM);
    waitpid(compositor, nullptr, 0);
  }
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  return code;
}
