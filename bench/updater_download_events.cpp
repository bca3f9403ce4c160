// The streamed installer download with every progress event delivered to a real page: a
// shell::App shows a small page that listens to "download-progress" as the update page
// does; a worker runs download_installer_with_progress and emits each percentage with
// App::emit (as "downloadUpdateProgress" does). Side by side with `curl -o` on the same
// loopback HTTPS transfer. Per run it prints the throughput, the events emitted, the events
// the page received (its own count, reported at the end through an invoke) and their rate
// per second, how long after the transfer the page had the last one, and the main thread's
// longest stall during the transfer (a 1 ms GLib timeout measuring its own lateness).
// Needs a display (DISPLAY), python3, openssl and curl.
//
//   bench_updater_download_events [runs=3] [MiB=256]
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_page.h"
#include "bench/bench_util.h"
#include "bench/stall_probe.h"
#include "shell/app.h"
#include "shell/app_context.h"
#include "tests/support/https_service.h"
#include "updater/download.h"

extern char** environ;

using bench::median;
using bench::run_curl;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTimeoutSeconds = 600;

// Counts the progress events and, on "bench-report", answers the count of the run.
constexpr const char* kPageScript = R"js(
(function () {
  var ipc = window.__SHELL_IPC__;
  var count = 0, buckets = {}, first = 0, last = -1, backwards = 0, scripts = 0, inScript = false;
  ipc.listen('download-progress', function (e) {
    var t = Date.now();
    // Microtasks run after each script the shell evaluates: this counts those scripts.
    if (!inScript) { scripts++; inScript = true; queueMicrotask(function () { inScript = false; }); }
    if (count === 0) first = t;
    count++;
    if (e.payload < last) backwards++;
    var b = Math.floor((t - first) / 1000);
    buckets[b] = (buckets[b] || 0) + 1;
    last = e.payload;
  }).then(function () {
    return ipc.listen('bench-report', function (e) {
      var perSecond = [];
      Object.keys(buckets).forEach(function (k) { perSecond.push(buckets[k]); });
      ipc.invoke('report', { run: e.payload, received: count, per_second: perSecond, last: last,
        backwards: backwards, scripts: scripts });
      count = 0; buckets = {}; first = 0; last = -1; backwards = 0; scripts = 0;
    });
  }).then(function () {
    return ipc.invoke('ready', {});
  }).catch(function (e) {
    ipc.invoke('failed', { error: String(e) });
  });
})();
)js";

// What the page reported for one run.
struct PageReport {
  std::uint64_t received = 0;
  std::uint64_t peak_per_second = 0;
  std::int64_t last = -1;
  std::uint64_t backwards = 0;  // events with a smaller percentage than the one before
  std::uint64_t scripts = 0;    // the scripts that brought them
  Clock::time_point arrived;
};

struct Shared {
  bench::StallProbe stall;

  std::mutex mutex;
  std::condition_variable cv;
  std::map<int, PageReport> reports;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::uint64_t mib = argc > 2 ? std::max(1, std::atoi(argv[2])) : 256;
  const std::uint64_t size = mib << 20;

  const auto home = bench::private_xdg_home("bench-download-events");
  if (!home) return 1;
  const std::filesystem::path tmp = *home;
  const std::string dir = (tmp / "downloads").string();
  std::filesystem::create_directories(dir);

  nlohmann::json routes = nlohmann::json::object();
  routes["/bench/setup.bin"] = {{"body_size", size}, {"chunk_size", 1 << 18}};
  std::optional<ombra_test::HttpsService> service_holder;
  service_holder.emplace(routes);
  ombra_test::HttpsService& service = *service_holder;
  const std::string url = service.url("/bench/setup.bin");

  shell::AppContext context =
      bench::one_page_context("Download events bench", "bench.updater.download-events", kPageScript);
  // The page only subscribes to events.
  context.permissions.allowed = [](std::string_view key, std::string_view) {
    return key == "plugin:event|listen" || key == "plugin:event|unlisten";
  };

  Shared shared;
  int exit_code = 1;

  // The runs, on a worker thread; the main thread only delivers events.
  auto bench = [&](shell::App& app) {
    updater::DownloadOptions options;
    options.temp_dir = dir + "/";
    options.extra_ca_file = service.ca_file();

    fmt::print("streamed download of {} MiB over loopback HTTPS, every progress event delivered to a page, {} runs\n",
               mib, runs);
    std::vector<double> ours, theirs, ratios, rates, stalls, lags;
    for (int i = 0; i < runs; ++i) {
      std::uint64_t emitted = 0, last = 0;
      shared.stall.begin();
      const auto start = Clock::now();
      auto r = updater::download_installer_with_progress(
          url,
          [&](std::uint64_t p) -> std::expected<void, std::string> {
            app.emit("download-progress", p);
            ++emitted;
            last = p;
            return {};
          },
          options);
      const auto end = Clock::now();
      const double stall_ms = shared.stall.end_ms();
      const double s = std::chrono::duration<double>(end - start).count();
      if (!r || last != 100 || std::filesystem::file_size(*r) != size) {
        fmt::print(stderr, "download failed: {}\n", r ? "incomplete" : r.error());
        app.exit(1);
        return;
      }

      // Events are delivered in order: the page answers the report after the last one.
      app.emit("bench-report", i);
      PageReport report;
      {
        std::unique_lock lock(shared.mutex);
        if (!shared.cv.wait_for(lock, std::chrono::seconds(120), [&] { return shared.reports.count(i) > 0; })) {
          fmt::print(stderr, "the page did not report run {}\n", i + 1);
          app.exit(1);
          return;
        }
        report = shared.reports[i];
      }
      const double lag_ms = std::chrono::duration<double, std::milli>(report.arrived - end).count();

      const double c = run_curl(url, service.ca_file(), dir + "/curl.bin");
      if (c < 0) {
        fmt::print(stderr, "curl failed\n");
        app.exit(1);
        return;
      }
      ours.push_back(static_cast<double>(mib) / s);
      theirs.push_back(static_cast<double>(mib) / c);
      ratios.push_back(ours.back() / theirs.back());
      rates.push_back(static_cast<double>(report.received) / s);
      stalls.push_back(stall_ms);
      lags.push_back(lag_ms);
      fmt::print(
          "  run {}: ours {:7.1f} MiB/s | curl -o {:7.1f} MiB/s | ratio {:.2f} | events emitted {}, page received {} "
          "(last {}) in {} scripts, {:.0f}/s, peak {} in one second | page had the last {:.1f} ms after the transfer | "
          "main "
          "thread longest stall {:.1f} ms\n",
          i + 1, ours.back(), theirs.back(), ratios.back(), emitted, report.received, report.last, report.scripts,
          rates.back(), report.peak_per_second, lag_ms, stall_ms);
      std::fflush(stdout);
      if (report.received != emitted) fmt::print(stderr, "  the page missed {} events\n", emitted - report.received);
      if (report.backwards != 0) fmt::print(stderr, "  {} events reached the page out of order\n", report.backwards);
      if (report.last != 100) fmt::print(stderr, "  the page's last event was {}, not 100\n", report.last);
    }
    fmt::print(
        "median: ours {:.1f} MiB/s, curl -o {:.1f} MiB/s, median of run ratios {:.2f} (target >= 0.90); page "
        "events {:.0f}/s; last event {:.1f} ms after the transfer; main thread longest stall {:.1f} ms\n",
        median(ours), median(theirs), median(ratios), median(rates), median(lags), median(stalls));
    fmt::print("load average {}\nFIGURE download_events_ratio {:.2f} x\n", bench::load_average(), median(ratios));
    std::fflush(stdout);
    app.exit(0);
  };

  shell::Builder builder;
  builder.invoke_handler([&](shell::InvokeRequest& r) {
    if (r.command == "ready") {
      r.reply.resolve(nullptr);
      shell::App* app = r.app;
      std::thread([&bench, app] { bench(*app); }).detach();
      return true;
    }
    if (r.command == "report") {
      const auto arrived = Clock::now();
      r.reply.resolve(nullptr);
      PageReport report;
      report.arrived = arrived;
      report.received = r.args.value("received", std::uint64_t{0});
      report.last = r.args.value("last", std::int64_t{-1});
      report.backwards = r.args.value("backwards", std::uint64_t{0});
      report.scripts = r.args.value("scripts", std::uint64_t{0});
      for (const auto& n : r.args.value("per_second", nlohmann::json::array()))
        if (n.is_number_unsigned()) report.peak_per_second = std::max(report.peak_per_second, n.get<std::uint64_t>());
      {
        std::lock_guard lock(shared.mutex);
        shared.reports[r.args.value("run", -1)] = report;
      }
      shared.cv.notify_all();
      return true;
    }
    if (r.command == "failed") {
      fmt::print(stderr, "download events: the page failed: {}\n", r.args.dump());
      r.reply.resolve(nullptr);
      r.app->exit(1);
      return true;
    }
    return false;
  });
  builder.setup([&shared](shell::App& app) -> std::expected<void, std::string> {
    shared.stall.attach();
    g_timeout_add_seconds(
        kTimeoutSeconds,
        +[](gpointer data) -> gboolean {
          fmt::print(stderr, "download events: no result after {} s\n", kTimeoutSeconds);
          static_cast<shell::App*>(data)->exit(1);
          return G_SOURCE_REMOVE;
        },
        &app);
    return {};
  });
  auto ran = builder.run(std::move(context));
  exit_code = ran ? *ran : 1;
  if (!ran) fmt::print(stderr, "download events: {}\n", ran.error());
  service_holder.reset();
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
  std::fflush(stdout);
  std::fflush(stderr);
  // The shell's worker threads outlive the loop: end without unwinding them.
  std::_Exit(exit_code);
}
