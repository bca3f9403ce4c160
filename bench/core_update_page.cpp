// A large installer downloaded through the real update page: the program's own shell
// (context with the embedded pages, command table, facilities, setup with an optional
// update), its update window showing the record, and "Update Now" pressed in the page.
// The installer comes from a local HTTPS service; side by side, `curl -o` fetches the same
// file. Per run it prints the throughput of both, the progress events the page received and
// their rate (overall and in the busiest second), how many distinct percentages the page
// showed, how long after the transfer the page had the last event, the main thread's
// longest stall during the transfer (a 1 ms GLib timeout measuring its own lateness), the
// page's longest stall (a 10 ms page timer measuring its own), and the CPU time of the
// whole process tree (this process and its web processes; the service left out) against
// curl's. The installer has no signature, so its start is refused and the program goes on
// to the next run. Needs a display (DISPLAY), python3, openssl and curl.
//
//   bench_core_update_page [runs=3] [MiB=256]
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_display.h"
#include "bench/bench_util.h"
#include "bench/stall_probe.h"
#include "context/application_context.h"
#include "core/dispatcher.h"
#include "core/program_main.h"
#include "core/setup.h"
#include "shell/app.h"
#include "tests/support/https_service.h"
#include "updater/update_info.h"
#include "updater/update_window.h"

using bench::load_average;
using bench::median;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTimeoutSeconds = 900;

// Added to the update page: counts the progress events it receives, notes the percentages
// the page shows, measures the page's own stalls, presses "Update Now" and reports.
constexpr const char* kProbe = R"js(
(function () {
  if (window.__bench || !window.__SHELL_IPC__) return;
  var ipc = window.__SHELL_IPC__;
  var s;
  function reset() { s = { count: 0, first: 0, last: -1, buckets: {}, stall: 0, tick: Date.now(), shown: {} }; }
  reset();
  setInterval(function () {
    var t = Date.now(), late = t - s.tick - 10;
    if (late > s.stall) s.stall = late;
    s.tick = t;
  }, 10);
  window.__bench = {
    start: function () {
      var button = document.querySelector('.update-btn-now');
      if (!button) { setTimeout(window.__bench.start, 20); return; }
      reset();
      button.click();
    },
    report: function (run) {
      var perSecond = Object.keys(s.buckets).map(function (k) { return s.buckets[k]; });
      var root = document.querySelector('.force-update-fullscreen-overlay');
      ipc.invoke('bench-report', { run: run, received: s.count, per_second: perSecond, last: s.last,
        page_stall_ms: s.stall, shown: Object.keys(s.shown).length,
        state: root ? root.getAttribute('data-state') : '' });
    }
  };
  ipc.listen('download-progress', function (e) {
    var t = Date.now();
    if (s.count === 0) s.first = t;
    s.count++;
    var b = Math.floor((t - s.first) / 1000);
    s.buckets[b] = (s.buckets[b] || 0) + 1;
    s.last = e.payload;
    var shown = document.querySelector('.update-progress-value');
    if (shown) s.shown[shown.textContent] = 1;
  }).then(function () { return ipc.invoke('bench-ready', {}); });
})();
)js";

struct Shared {
  bench::StallProbe stall;

  std::mutex mutex;
  std::condition_variable cv;
  bool ready = false;
  std::optional<Clock::time_point> download_start;
  std::optional<Clock::time_point> download_end;
  bool download_ok = false;
  std::string download_answer;
  std::map<int, std::pair<nlohmann::json, Clock::time_point>> reports;
};

// CPU ticks (user + system) of this process and every process below it, by process name
// ("program" for this process); the test service (python3) left out.
std::map<std::string, std::uint64_t> tree_ticks() {
  std::map<std::string, std::uint64_t> by_name;
  for (const pid_t p : bench::process_tree(getpid())) {
    const auto fields = bench::stat_fields(p);
    if (fields.size() < 13) continue;
    std::string comm = bench::read_text("/proc/" + std::to_string(p) + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == "python3") continue;
    by_name[p == getpid() ? "program" : comm] += std::stoull(fields[11]) + std::stoull(fields[12]);
  }
  return by_name;
}

std::uint64_t total_of(const std::map<std::string, std::uint64_t>& ticks) {
  std::uint64_t total = 0;
  for (const auto& [_, n] : ticks) total += n;
  return total;
}

// "program 1.20 s, WebKitWebProces 3.10 s, ...": the ticks used between two readings.
std::string ticks_by_process(const std::map<std::string, std::uint64_t>& before,
                             const std::map<std::string, std::uint64_t>& after) {
  std::string out;
  for (const auto& [name, n] : after) {
    const auto b = before.count(name) ? before.at(name) : 0;
    if (!out.empty()) out += ", ";
    out += fmt::format("{} {:.2f} s", name, static_cast<double>(n - b) / static_cast<double>(sysconf(_SC_CLK_TCK)));
  }
  return out;
}

double ticks_to_seconds(std::uint64_t ticks) {
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::uint64_t mib = argc > 2 ? std::max(1, std::atoi(argv[2])) : 256;
  const std::uint64_t size = mib << 20;

  const auto home = bench::private_xdg_home("bench-update-page");
  if (!home) return 1;
  const std::filesystem::path tmp = *home;
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const auto dir = tmp / var;
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    setenv(var, dir.c_str(), 1);
  }
  // Not a first launch: no settings window.
  const auto store = tmp / "XDG_CONFIG_HOME" / "com.ombralabs.ombravista";
  std::filesystem::create_directories(store);
  std::ofstream(store / "app-settings.json") << R"({"has_launched_before": true})";

  nlohmann::json routes = nlohmann::json::object();
  routes["/bench/Ombravista-bench.AppImage"] = {{"body_size", size}, {"chunk_size", 1 << 18}};
  std::optional<ombra_test::HttpsService> service_holder;
  service_holder.emplace(routes);
  ombra_test::HttpsService& service = *service_holder;
  const std::string url = service.url("/bench/Ombravista-bench.AppImage");
  setenv("OMBRA_EXTRA_CA_FILE", service.ca_file().c_str(), 1);

  updater::UpdateInfo record;
  record.version = "9.9.9";
  record.download_url = url;
  record.file_type = "AppImage";
  record.notes = "A large installer";
  record.size = fmt::format("{} MB", mib);

  Shared shared;
  std::string failure;

  auto bench = [&](shell::App& app) {
    auto fail = [&](std::string why) {
      failure = std::move(why);
      app.exit(1);
    };
    // The probe is added once the update page has loaded (a page still loading drops it).
    for (int i = 0;; ++i) {
      if (auto w = app.get_window("updates")) w->eval(kProbe);
      std::unique_lock lock(shared.mutex);
      if (shared.cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return shared.ready; })) break;
      if (i > 240) return fail("the update page did not load");
    }
    fmt::print(
        "download of {} MiB over loopback HTTPS through the update page of the program, {} runs; load average {}\n",
        mib, runs, load_average());
    std::string idle_cpu;
    std::vector<double> ours, theirs, ratios, rates, peaks, stalls, idle_stalls, page_stalls, lags, cpu_ratios, shown;
    for (int i = 0; i < runs; ++i) {
      // The same probe with no transfer, for the stalls the machine's load alone causes.
      const auto idle_before = tree_ticks();
      shared.stall.begin();
      std::this_thread::sleep_for(std::chrono::seconds(3));
      idle_stalls.push_back(shared.stall.end_ms());
      const auto idle_after = tree_ticks();
      idle_cpu = ticks_by_process(idle_before, idle_after);

      {
        std::lock_guard lock(shared.mutex);
        shared.download_start.reset();
        shared.download_end.reset();
      }
      const auto ticks_before = tree_ticks();
      shared.stall.begin();
      app.get_window("updates")->eval("window.__bench && window.__bench.start()");
      Clock::time_point start, end;
      {
        std::unique_lock lock(shared.mutex);
        if (!shared.cv.wait_for(lock, std::chrono::seconds(600), [&] { return shared.download_end.has_value(); }))
          return fail("the download did not end");
        start = *shared.download_start;
        end = *shared.download_end;
        if (!shared.download_ok) return fail("the download failed: " + shared.download_answer);
      }
      const double stall_ms = shared.stall.end_ms();
      const auto ticks_after = tree_ticks();
      const std::uint64_t ticks = total_of(ticks_after) - total_of(ticks_before);
      const double s = std::chrono::duration<double>(end - start).count();

      // The page answers the report after every event sent before it.
      app.get_window("updates")->eval(fmt::format("window.__bench.report({})", i));
      nlohmann::json report;
      Clock::time_point arrived;
      {
        std::unique_lock lock(shared.mutex);
        if (!shared.cv.wait_for(lock, std::chrono::seconds(120), [&] { return shared.reports.count(i) > 0; }))
          return fail(fmt::format("the page did not report run {}", i + 1));
        std::tie(report, arrived) = shared.reports[i];
      }
      const double lag_ms = std::chrono::duration<double, std::milli>(arrived - end).count();

      const auto curl = bench::run_curl_measured(url, service.ca_file(), (tmp / "curl.bin").string());
      if (curl.seconds < 0) return fail("curl failed");

      const auto received = report.value("received", std::uint64_t{0});
      std::uint64_t peak = 0;
      for (const auto& n : report.value("per_second", nlohmann::json::array()))
        if (n.is_number_unsigned()) peak = std::max(peak, n.get<std::uint64_t>());
      const double cpu = ticks_to_seconds(ticks);
      ours.push_back(static_cast<double>(mib) / s);
      theirs.push_back(static_cast<double>(mib) / curl.seconds);
      ratios.push_back(ours.back() / theirs.back());
      rates.push_back(static_cast<double>(received) / s);
      peaks.push_back(static_cast<double>(peak));
      stalls.push_back(stall_ms);
      page_stalls.push_back(report.value("page_stall_ms", 0.0));
      lags.push_back(lag_ms);
      cpu_ratios.push_back(curl.cpu_seconds > 0 ? cpu / curl.cpu_seconds : 0);
      shown.push_back(report.value("shown", 0.0));
      fmt::print(
          "  run {}: ours {:.1f} MiB/s | curl -o {:.1f} MiB/s | ratio {:.2f} | page received {} events (last {}), "
          "{:.0f}/s, {} in the busiest second, showed {} percentages, had the last {:.0f} ms after the transfer | "
          "main thread longest stall {:.1f} ms (idle {:.1f} ms) | page longest stall {:.0f} ms | CPU whole tree {:.2f} "
          "s ({:.0f} % of "
          "one core: {}), curl {:.2f} s: {:.1f}x | 3 s idle before: {} | page ended in \"{}\"\n",
          i + 1, ours.back(), theirs.back(), ratios.back(), received, report.value("last", -1), rates.back(), peak,
          report.value("shown", 0), lag_ms, stall_ms, idle_stalls.back(), page_stalls.back(), cpu, cpu / s * 100.0,
          ticks_by_process(ticks_before, ticks_after), curl.cpu_seconds, cpu_ratios.back(), idle_cpu,
          report.value("state", std::string()));
      std::fflush(stdout);
      // The refused installer left the page on "Installation Failed": a new record brings
      // "Update Now" back.
      updater::open_update_window(app, updater::clone_update_info(record), "dark");
    }
    fmt::print(
        "median: ours {:.1f} MiB/s, curl -o {:.1f} MiB/s, ratio {:.2f}; page events {:.0f}/s (busiest second {:.0f}); "
        "{:.0f} percentages shown; last event {:.0f} ms after the transfer; main thread longest stall {:.1f} ms "
        "(target <= 50; idle, no transfer, {:.1f} ms); page longest stall {:.0f} ms; whole-tree CPU {:.1f}x curl's; "
        "load average {}\n",
        median(ours), median(theirs), median(ratios), median(rates), median(peaks), median(shown), median(lags),
        median(stalls), median(idle_stalls), median(page_stalls), median(cpu_ratios), load_average());
    fmt::print("FIGURE download_update_page_ratio {:.2f} x\n", median(ratios));
    std::fflush(stdout);
    app.exit(0);
  };

  shell::Builder builder;
  builder.invoke_handler([&](shell::InvokeRequest& r) {
    if (r.command == "bench-ready") {
      r.reply.resolve(nullptr);
      {
        std::lock_guard lock(shared.mutex);
        shared.ready = true;
      }
      shared.cv.notify_all();
      return true;
    }
    if (r.command == "bench-report") {
      const auto arrived = Clock::now();
      r.reply.resolve(nullptr);
      {
        std::lock_guard lock(shared.mutex);
        shared.reports[r.args.value("run", -1)] = {r.args, arrived};
      }
      shared.cv.notify_all();
      return true;
    }
    if (r.command == "downloadUpdateProgress") {
      {
        std::lock_guard lock(shared.mutex);
        shared.download_start = Clock::now();
      }
      shell::Reply original = r.reply;
      r.reply = shell::Reply([&shared, original](bool ok, std::string json) {
        {
          std::lock_guard lock(shared.mutex);
          shared.download_end = Clock::now();
          shared.download_ok = ok;
          shared.download_answer = json;
        }
        shared.cv.notify_all();
        if (ok)
          original.resolve_serialized(std::move(json));
        else
          original.reject(nlohmann::json::parse(json, nullptr, false));
      });
    }
    return core::dispatch_command(r);
  });
  core::add_program_facilities(builder);
  builder.setup([&](shell::App& app) -> std::expected<void, std::string> {
    if (auto ready = core::setup_app(app, record, false); !ready) return ready;
    shared.stall.attach();
    g_timeout_add_seconds(
        kTimeoutSeconds,
        +[](gpointer data) -> gboolean {
          fmt::print(stderr, "update page bench: no result after {} s\n", kTimeoutSeconds);
          static_cast<shell::App*>(data)->exit(1);
          return G_SOURCE_REMOVE;
        },
        &app);
    std::thread([&bench, &app] { bench(app); }).detach();
    return {};
  });
  auto ran = builder.run(
      context::make_shell_context(std::make_shared<const context::ApplicationContext>(context::run_context_builder())));
  int exit_code = ran ? *ran : 1;
  if (!ran) fmt::print(stderr, "update page bench: {}\n", ran.error());
  if (!failure.empty()) fmt::print(stderr, "update page bench: {}\n", failure);
  service_holder.reset();
  std::error_code ec;
  std::filesystem::remove_all(tmp, ec);
  std::fflush(stdout);
  std::fflush(stderr);
  // The shell's worker threads outlive the loop: end without unwinding them.
  std::_Exit(exit_code);
}
