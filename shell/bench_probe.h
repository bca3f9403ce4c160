#pragma once
// What the benchmarks time inside the program, behind one switch: with OMBRA_BENCH_PROBE in
// the environment the program writes the moments a benchmark asks for to standard error,
// each on the monotonic clock (the one the benchmarks' pixel probe reads). The value is a
// comma-separated list of
//   steps           "step <name>[:<detail>] <ms>" at each step a piece of work passes
//                   through, for timing a path across processes;
//   window=<label>  "bench-trace <step> <ms>" at each step of that window's opening, and
//                   "bench-stall <longest gap ms> <its start ms>": the longest the main loop
//                   was held in one go in the opening's first 3 s;
//   event=<name>    "bench-mark <name>" when a page first emits that event.
// Unset, every probe costs one test of a flag.
#include <string>
#include <string_view>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

// What OMBRA_BENCH_PROBE asks for; an item it does not know is left out.
struct BenchProbeRequest {
  bool steps = false;
  std::string window;  // empty: no window traced
  std::string event;   // empty: no event marked
};
BenchProbeRequest parse_bench_probe(std::string_view value);

// Milliseconds on the monotonic clock, the clock every line of the probe is on.
double monotonic_ms();

bool step_marks_on();
void mark_step_text(std::string_view name, std::string_view detail = {});

inline void mark_step(std::string_view name, std::string_view detail = {}) {
  if (step_marks_on()) mark_step_text(name, detail);
}

// True for the window whose opening is traced.
bool bench_traced(std::string_view label);
void bench_trace(std::string_view label, std::string_view step);
// Traces the steps of a window's opening only the toolkit and WebKit see: the load's
// stages, the window's mapping and first drawing; and watches the main loop's stalls. Main
// thread; before the view's load starts.
void bench_trace_opening(std::string_view label, WebKitWebView* view, GtkWidget* window);
// The window's page sent a message: the first one is its page's first render done.
void bench_trace_page_message(std::string_view label, WebKitWebView* view);

// A page emitted `event`: the first emit of the event asked for is marked. Any thread.
void bench_mark_first_emit(std::string_view event);

}  // namespace shell
