// Ways to draw the toolbar's animated wave, measured side by side on a 1920x1080 Xvfb
// display that this program starts (with xcompmgr when it is installed): a toolbar-sized
// window (86 x 260) with a transparent web view showing a static pill, and
//   - hidden:   the window hidden (what an idle program pays for a toolbar switched off);
//   - static:   the window shown, no wave;
//   - overlay:  the wave painted with cairo in a drawing area under the web view, in the
//               same window (a GtkOverlay), 30 frames a second (the program's former way);
//   - window:   the program's way: the wave painted with cairo in a click-through window of
//               its own kept just below the toolbar window, 30 frames a second, each frame
//               sending only the pixels that changed;
//   - canvas:   the wave drawn by the page itself on a canvas every animation frame.
// Every web view draws as the program's transparent views do: no accelerated compositing,
// the view painted from snapshots of its page. Each way runs in a
// process of its own; the figures are the CPU of that process and its web processes, of
// Xvfb and of xcompmgr over the same time, and the process tree's PSS. Then the median
// time to render one frame of the wave.
//
//   bench_core_toolbar_wave [seconds per measurement, default 30] [ways, default all: hidden,static,...]
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bench/bench_display.h"
#include "bench/bench_util.h"
#include "core/drawing/toolbar_wave.h"
#include "core/drawing/toolbar_wave_paint.h"
#include "shell/painted_window.h"
#include "shell/snapshot_paint.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::on_path;
using bench::process_cpu_seconds;
using bench::process_tree;
using bench::read_text;

constexpr int kWindowW = 86, kWindowH = 260, kWindowX = 1740, kWindowY = 30;
const drawing::PillGeometry kPill{3, 6, 80, 248, 1, 100, 1};

// The pill as the page styles it, without its fill; `canvas` adds the wave drawn in the page.
std::string pill_page(bool canvas) {
  std::string html = R"(<!doctype html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; width: 100%; height: 100%; background: transparent; display: flex;
  align-items: center; justify-content: center; overflow: hidden; }
.ov-toolbar { position: relative; box-sizing: border-box; width: 80px; height: 248px;
  border: 1px solid rgb(119,119,117); outline: 3px solid rgba(255,255,255,.5); border-radius: 100px;
  overflow: hidden; display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 5px; }
.b { position: relative; width: 40px; height: 40px; border-radius: 50%; border: 2px solid rgba(255,255,255,.2);
  background: rgba(255,255,255,.12); box-sizing: border-box; }
canvas { position: absolute; left: 0; top: 0; }
)";
  html += canvas ? ".ov-toolbar { background: rgba(25,27,32,.94); }" : "";
  html += R"(</style></head><body><div class="ov-toolbar"><canvas></canvas><div class="b"></div><div class="b"></div>
<div class="b"></div></div>)";
  if (canvas) {
    // The page's own drawing, shared with the test that checks the native one against it.
    std::ifstream in(std::string(OMBRA_SOURCE_DIR) + "/tests/support/toolbar_wave_canvas.js");
    html += "<script>" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) +
            "\nanimate(document.querySelector('canvas'), document.querySelector('.ov-toolbar'), 50);</script>";
  }
  html += "</body></html>";
  return html;
}

// ---- the measured process ----

// The way the program drew the wave before: the same painter in a drawing area under the
// web view, in the same window, the whole area queued for a redraw each frame (GTK then
// paints the whole window again, and the web view copies its page into it).
struct UnderlayWave {
  drawing::WavePainter painter{kPill};
  drawing::WaveMotion motion{kPill.height};
  std::int64_t start_us = g_get_monotonic_time();
  GtkWidget* area = gtk_drawing_area_new();

  UnderlayWave() {
    g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
                       auto* self = static_cast<UnderlayWave*>(data);
                       const drawing::WaveRect& r = self->painter.rect();
                       cairo_set_source_surface(cr, self->painter.surface(), r.x, r.y);
                       cairo_paint(cr);
                       return TRUE;
                     }),
                     this);
    g_timeout_add(
        drawing::kWaveFrameIntervalMs,
        +[](gpointer data) -> gboolean {
          static_cast<UnderlayWave*>(data)->tick();
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  void tick() {
    const double t = double(g_get_monotonic_time() - start_us) / 1000;
    motion.advance_to(50, t);
    painter.render(motion.current(), t);
    gtk_widget_queue_draw(area);
  }
};

GtkWidget* transparent_window(const char* title) {
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w), title);
  gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(w), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(w), TRUE);
  shell::use_transparent_visual(w);
  shell::clear_each_frame(w);
  return w;
}

int run_variant(const std::string& variant) {
  if (!gtk_init_check(nullptr, nullptr)) return 3;
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  shell::paint_from_snapshots(WEBKIT_WEB_VIEW(view));
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), pill_page(variant == "canvas").c_str(), "about:blank");

  GtkWidget* toolbar = transparent_window("toolbar");
  std::unique_ptr<UnderlayWave> underlay;
  if (variant == "overlay") {
    underlay = std::make_unique<UnderlayWave>();
    GtkWidget* overlay = gtk_overlay_new();
    gtk_widget_set_size_request(underlay->area, kWindowW, kWindowH);
    gtk_container_add(GTK_CONTAINER(overlay), underlay->area);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), view);
    gtk_container_add(GTK_CONTAINER(toolbar), overlay);
  } else {
    gtk_widget_set_size_request(view, kWindowW, kWindowH);
    gtk_container_add(GTK_CONTAINER(toolbar), view);
  }
  gtk_window_move(GTK_WINDOW(toolbar), kWindowX, kWindowY);

  // The program's way: a click-through window of the wave's own kept just below the
  // toolbar window, sent only the pixels that changed.
  std::unique_ptr<drawing::ToolbarWave> below;
  if (variant == "window") {
    below = std::make_unique<drawing::ToolbarWave>();
    below->follow(toolbar);
    below->apply(drawing::WaveReport{kPill, 50});
  }
  if (variant != "hidden") gtk_widget_show_all(toolbar);
  gtk_main();
  return 0;
}

// ---- the measuring process ----

std::map<pid_t, double> tree_cpu(pid_t root) {
  std::map<pid_t, double> out;
  for (pid_t p : process_tree(root)) out[p] = process_cpu_seconds(p);
  return out;
}

double tree_pss_mib(pid_t root) {
  double kib = 0;
  for (pid_t p : process_tree(root)) {
    std::istringstream in(read_text(fmt::format("/proc/{}/smaps_rollup", p)));
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("Pss:", 0) == 0) kib += std::stod(line.substr(4));
  }
  return kib / 1024;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  for (pid_t p : process_tree(pid)) kill(p, SIGTERM);
  waitpid(pid, nullptr, 0);
}

struct Figures {
  double app = 0, server = 0, compositor = 0, pss = 0;
  std::string parts;  // the tree's share by process
};

std::string comm(pid_t pid) {
  std::string name = read_text(fmt::format("/proc/{}/comm", pid));
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

Figures measure(const std::string& self, const std::string& variant, double seconds, pid_t xvfb, pid_t compositor) {
  const pid_t child = bench::spawn_quiet({self, "--variant=" + variant});
  Figures f;
  if (child <= 0) return f;
  // The web process starts and the page settles.
  std::this_thread::sleep_for(std::chrono::seconds(8));
  const auto a0 = tree_cpu(child);
  const double x0 = process_cpu_seconds(xvfb), c0 = compositor > 0 ? process_cpu_seconds(compositor) : 0;
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const auto a1 = tree_cpu(child);
  double used = 0;
  std::map<std::string, double> by_name;
  for (const auto& [pid, s] : a1) {
    const double d = s - (a0.contains(pid) ? a0.at(pid) : 0);
    used += d;
    by_name[pid == child ? std::string("bench") : comm(pid)] += d;
  }
  for (const auto& [name, s] : by_name)
    if (s > 0) f.parts += fmt::format(" {} {:.2f}", name, 100 * s / wall);
  f.app = 100 * used / wall;
  f.server = 100 * (process_cpu_seconds(xvfb) - x0) / wall;
  f.compositor = compositor > 0 ? 100 * (process_cpu_seconds(compositor) - c0) / wall : 0;
  f.pss = tree_pss_mib(child);
  stop(child);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strncmp(argv[1], "--variant=", 10) == 0) return run_variant(argv[1] + 10);
  const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 30.0;
  bench::OwnDisplay own;
  if (auto ended = own.start()) return *ended;
  const pid_t xvfb = own.xvfb, compositor = own.compositor;
  // This process stays on the display for the whole run, so it lasts between the ways.
  if (!gtk_init_check(nullptr, nullptr)) {
    fmt::print(stderr, "cannot open display :{}\n", own.number);
    return 1;
  }
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  auto home = bench::private_xdg_home("ombra-bench-wave");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  fmt::print("toolbar wave on a 1920x1080 Xvfb{}, a {}x{} toolbar window, {:.0f} s per way, load average {}\n",
             compositor > 0 ? " with xcompmgr" : " (no compositor)", kWindowW, kWindowH, seconds,
             read_text("/proc/loadavg").substr(0, 14));
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::vector<std::string> ways = {"hidden", "static", "overlay", "window", "canvas"};
  if (argc > 2) {
    ways.clear();
    std::stringstream list(argv[2]);
    for (std::string way; std::getline(list, way, ',');) ways.push_back(way);
  }
  for (const std::string& variant : ways) {
    const Figures f = measure(self, variant, seconds, xvfb, compositor);
    fmt::print("{:<8} program tree {:6.2f} % of one core   Xvfb {:5.2f} %   xcompmgr {:5.2f} %   PSS {:6.1f} MiB\n",
               variant, f.app, f.server, f.compositor, f.pss);
    if (!f.parts.empty()) fmt::print("           by process:{}\n", f.parts);
  }

  // One frame of the wave: render, then paint it into a target of the window's size.
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindowW, kWindowH);
  drawing::WavePainter painter(kPill);
  std::vector<double> us, changed;
  drawing::WaveMotion motion(kPill.height);
  for (int frame = 0; frame < 600; ++frame) {
    const auto t0 = Clock::now();
    // As the program's timer draws it: the level reached after a few seconds, then held.
    motion.advance_to(50, frame * 33.3);
    painter.render(motion.current(), frame * 33.3);
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, painter.surface(), painter.rect().x, painter.rect().y);
    cairo_paint(cr);
    cairo_destroy(cr);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (frame >= 300) changed.push_back(double(painter.changed().width) * painter.changed().height);
  }
  cairo_surface_destroy(target);
  fmt::print(
      "median frame: render and paint {:.1f} us; pixels changed a frame once the level is reached {:.0f} of {}\n",
      bench::median(us), bench::median(changed), painter.rect().width * painter.rect().height);

  if (home) std::filesystem::remove_all(*home);
  return 0;
}
