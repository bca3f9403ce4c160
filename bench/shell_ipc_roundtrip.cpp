// Page-to-native round trip through the shell's IPC: a small page served by the shell
// awaits a run of sequential invokes of the native command "ping"; the handler notes when
// each one arrives (steady clock), so the interval between two arrivals is one whole round
// trip (answer to the page, the page's promise settling, the next message coming back).
// Prints the median and the 99th percentile, then exits. Needs a display (DISPLAY).
//
//   bench_shell_ipc_roundtrip [count]     (default 2000, after 100 uncounted warm-up calls)
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_page.h"
#include "bench/bench_util.h"
#include "shell/app.h"
#include "shell/app_context.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 100;
constexpr int kTimeoutSeconds = 120;

std::string page_script(int total) {
  return fmt::format(R"js(
(async function () {{
  var ipc = window.__SHELL_IPC__;
  try {{
    for (var i = 0; i < {0}; i++) await ipc.invoke('ping', {{ i: i }});
    await ipc.invoke('done', {{ count: {0} }});
  }} catch (e) {{
    ipc.invoke('failed', {{ error: String(e) }});
  }}
}})();
)js",
                     total);
}

// "'sha256-<base64>'" of a script's text, the form the page policy admits.

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double rank = p * static_cast<double>(v.size() - 1);
  const auto lo = static_cast<size_t>(rank);
  const size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (rank - static_cast<double>(lo));
}

struct Run {
  int counted = 0;
  std::vector<Clock::time_point> arrivals;
};

}  // namespace

int main(int argc, char** argv) {
  const int counted = argc > 1 ? std::max(2, std::atoi(argv[1])) : 2000;
  // One more arrival than intervals: the first counted interval starts at the last warm-up call.
  const int total = kWarmUp + counted + 1;

  // Web data of this run only.
  const auto home = bench::private_xdg_home("bench-ipc");
  if (!home) return 1;
  const std::filesystem::path tmp = *home;

  const std::string script = page_script(total);
  shell::AppContext context = bench::one_page_context("IPC bench", "bench.shell.ipc", script);
  // The page calls only the program's own commands, never a shell operation.
  context.permissions.allowed = [](std::string_view, std::string_view) { return false; };

  Run run;
  run.arrivals.reserve(static_cast<size_t>(total) + 1);

  shell::Builder builder;
  builder.invoke_handler([&](shell::InvokeRequest& r) {
    if (r.command == "ping") {
      run.arrivals.push_back(Clock::now());
      r.reply.resolve(nullptr);
      return true;
    }
    if (r.command == "done") {
      r.reply.resolve(nullptr);
      std::vector<double> ms;
      for (size_t i = kWarmUp + 1; i < run.arrivals.size(); ++i)
        ms.push_back(std::chrono::duration<double, std::milli>(run.arrivals[i] - run.arrivals[i - 1]).count());
      fmt::print("ipc round trip (page invoke -> native handler -> page, sequential, {} counted after {} warm-up)\n",
                 ms.size(), kWarmUp);
      fmt::print("  median {:.3f} ms   p99 {:.3f} ms   min {:.3f} ms   max {:.3f} ms\n", percentile(ms, 0.5),
                 percentile(ms, 0.99), percentile(ms, 0.0), percentile(ms, 1.0));
      fmt::print("  target: median <= 0.5 ms; load average {}\n", bench::load_average());
      fmt::print("FIGURE ipc_roundtrip_median {:.3f} ms\n", percentile(ms, 0.5));
      std::fflush(stdout);
      r.app->exit(run.arrivals.size() == static_cast<size_t>(total) ? 0 : 1);
      return true;
    }
    if (r.command == "failed") {
      fmt::print(stderr, "ipc round trip: the page failed: {}\n", r.args.dump());
      r.reply.resolve(nullptr);
      r.app->exit(1);
      return true;
    }
    return false;
  });
  builder.setup([](shell::App& app) -> std::expected<void, std::string> {
    g_timeout_add_seconds(
        kTimeoutSeconds,
        +[](gpointer data) -> gboolean {
          auto* a = static_cast<shell::App*>(data);
          fmt::print(stderr, "ipc round trip: no result after {} s\n", kTimeoutSeconds);
          a->exit(1);
          return G_SOURCE_REMOVE;
        },
        &app);
    return {};
  });
  auto ran = builder.run(std::move(context));
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
  if (!ran) fmt::print(stderr, "ipc round trip: {}\n", ran.error());
  std::fflush(stdout);
  std::fflush(stderr);
  // The shell's worker threads outlive the loop: end without unwinding them.
  std::_Exit(ran ? *ran : 1);
}
