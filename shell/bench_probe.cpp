#include "shell/bench_probe.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/owned.h"

namespace shell {

BenchProbeRequest parse_bench_probe(std::string_view value) {
  BenchProbeRequest request;
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view item = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    const std::size_t eq = item.find('=');
    const std::string_view key = item.substr(0, eq);
    const std::string_view arg = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    if (key == "steps" && eq == std::string_view::npos)
      request.steps = true;
    else if (key == "window" && !arg.empty())
      request.window = arg;
    else if (key == "event" && !arg.empty())
      request.event = arg;
  }
  return request;
}

namespace {

// The environment read once, on the first probe (from any thread).
const BenchProbeRequest& probe() {
  static const BenchProbeRequest request = [] {
    const char* value = std::getenv("OMBRA_BENCH_PROBE");
    return value != nullptr ? parse_bench_probe(value) : BenchProbeRequest{};
  }();
  return request;
}

// One write per line: lines from several threads never interleave within a line.
void write_line(const char* line, int n) {
  if (n <= 0) return;
  std::fwrite(line, 1, static_cast<std::size_t>(n), stderr);
  std::fflush(stderr);
}

}  // namespace

double monotonic_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

bool step_marks_on() { return probe().steps; }

void mark_step_text(std::string_view name, std::string_view detail) {
  const double ms = monotonic_ms();
  char line[256];
  const int n = std::snprintf(line, sizeof line, "step %.*s%s%.*s %.3f\n", static_cast<int>(name.size()), name.data(),
                              detail.empty() ? "" : ":", static_cast<int>(detail.size()), detail.data(), ms);
  if (n <= 0) return;
  std::size_t size = static_cast<std::size_t>(n);
  if (size >= sizeof line) {  // cut short: still one whole line
    size = sizeof line - 1;
    line[size - 1] = '\n';
  }
  write_line(line, static_cast<int>(size));
}

bool bench_traced(std::string_view label) {
  const std::string& traced = probe().window;
  return !traced.empty() && label == traced;
}

void bench_trace(std::string_view label, std::string_view step) {
  if (!bench_traced(label)) return;
  char line[128];
  const int n = std::snprintf(line, sizeof line, "bench-trace %.*s %.1f\n", static_cast<int>(step.size()), step.data(),
                              monotonic_ms());
  write_line(line, n < static_cast<int>(sizeof line) ? n : 0);
}

void bench_mark_first_emit(std::string_view event) {
  static std::atomic<bool> marked{false};
  const std::string& wanted = probe().event;
  if (wanted.empty() || event != wanted || marked.exchange(true)) return;
  char line[128];
  const int n = std::snprintf(line, sizeof line, "bench-mark %s\n", wanted.c_str());
  write_line(line, n < static_cast<int>(sizeof line) ? n : 0);
}

namespace {

// Set on a traced view until its page's first message.
constexpr const char* kTraceMessageKey = "shell-bench-trace-message";

// The longest time the main loop spent in one dispatch during an opening: a 1 ms beat at
// high priority runs as soon as the loop is free, so a gap between two beats is a stall.
// It beats for the opening's first seconds only (it would cost CPU in the idle figures),
// then prints "bench-stall <longest gap ms> <its start on the monotonic clock>".
constexpr int kStallWatchMs = 3000;

struct StallWatch {
  double started = 0;
  double last = 0;
  double longest = 0;
  double longest_at = 0;
};

gboolean on_stall_beat(gpointer data) {
  auto* w = static_cast<StallWatch*>(data);
  const double now = monotonic_ms();
  if (now - w->last > w->longest) {
    w->longest = now - w->last;
    w->longest_at = w->last;
  }
  w->last = now;
  if (now - w->started < kStallWatchMs) return G_SOURCE_CONTINUE;
  std::fprintf(stderr, "bench-stall %.1f %.1f\n", w->longest, w->longest_at);
  std::fflush(stderr);
  return G_SOURCE_REMOVE;
}

void watch_main_loop_stalls() {
  const double now = monotonic_ms();
  timeout_owned(G_PRIORITY_HIGH, 1, on_stall_beat, StallWatch{.started = now, .last = now});
}

}  // namespace

void bench_trace_page_message(std::string_view label, WebKitWebView* view) {
  if (bench_traced(label) && view != nullptr && g_object_steal_data(G_OBJECT(view), kTraceMessageKey) != nullptr)
    bench_trace(label, "page-message");
}

void bench_trace_opening(std::string_view label_in, WebKitWebView* view, GtkWidget* window) {
  if (!bench_traced(label_in) || view == nullptr || window == nullptr) return;
  watch_main_loop_stalls();
  // The traces hold the label by value: the window may go before its signals do.
  auto* label = new std::string(label_in);
  auto free_label = +[](gpointer data, GClosure*) { delete static_cast<std::string*>(data); };
  g_object_set_data(G_OBJECT(view), kTraceMessageKey, GINT_TO_POINTER(1));
  g_signal_connect_data(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                          const auto& l = *static_cast<std::string*>(data);
                          switch (event) {
                            case WEBKIT_LOAD_STARTED: bench_trace(l, "load-started"); break;
                            case WEBKIT_LOAD_COMMITTED: bench_trace(l, "load-committed"); break;
                            case WEBKIT_LOAD_FINISHED: bench_trace(l, "load-finished"); break;
                            default: break;
                          }
                        }),
                        label, free_label, static_cast<GConnectFlags>(0));
  // The first mapping of the window and the end of its first drawing.
  struct Once {
    std::string label;
    const char* step;
    bool done = false;
  };
  const std::pair<const char*, const char*> firsts[] = {{"map-event", "mapped"}, {"draw", "drawn"}};
  for (const auto& [signal, step] : firsts) {
    auto handler = +[](GtkWidget*, gpointer, gpointer data) -> gboolean {
      auto* o = static_cast<Once*>(data);
      if (!o->done) {
        o->done = true;
        bench_trace(o->label, o->step);
      }
      return FALSE;
    };
    connect_owned(window, signal, G_CALLBACK(handler), Once{std::string(label_in), step}, G_CONNECT_AFTER);
  }
}

}  // namespace shell
