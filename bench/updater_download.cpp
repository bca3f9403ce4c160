// Throughput of the streamed installer download (download_installer_with_progress, with a
// progress callback as the update window gets it) on a loopback HTTPS transfer from the
// local test service, side by side with `curl -o` on the same transfer.
//
//   bench_updater_download [runs=5] [MiB=256]
//
// Prints each run and the medians in MiB/s, and the ratio ours / curl. The two are run
// alternately so that both see the same machine state.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_util.h"
#include "tests/support/https_service.h"
#include "updater/download.h"

extern char** environ;

using bench::median;
using bench::run_curl;

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::uint64_t mib = argc > 2 ? std::max(1, std::atoi(argv[2])) : 256;
  const std::uint64_t size = mib << 20;

  nlohmann::json routes = nlohmann::json::object();
  routes["/bench/setup.bin"] = {{"body_size", size}, {"chunk_size", 1 << 18}};
  ombra_test::HttpsService service(routes);
  const std::string dir = ombra_test::detail::make_temp_dir("ombra-bench-download-");
  const std::string url = service.url("/bench/setup.bin");

  updater::DownloadOptions options;
  options.temp_dir = dir + "/";
  options.extra_ca_file = service.ca_file();

  fmt::print("streamed download of {} MiB over loopback HTTPS, {} runs each\n", mib, runs);
  std::vector<double> ours, theirs;
  std::uint64_t events = 0;
  for (int i = 0; i < runs; ++i) {
    events = 0;
    std::uint64_t last = 0;
    const auto start = Clock::now();
    auto r = updater::download_installer_with_progress(
        url,
        [&](std::uint64_t p) -> std::expected<void, std::string> {
          ++events;
          last = p;
          return {};
        },
        options);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (!r || last != 100 || std::filesystem::file_size(*r) != size) {
      fmt::print(stderr, "download failed: {}\n", r ? "incomplete" : r.error());
      return 1;
    }
    ours.push_back(static_cast<double>(mib) / s);

    const double c = run_curl(url, service.ca_file(), dir + "/curl.bin");
    if (c < 0) {
      fmt::print(stderr, "curl failed\n");
      return 1;
    }
    theirs.push_back(static_cast<double>(mib) / c);
    fmt::print("  run {}: ours {:7.1f} MiB/s ({} progress events), curl -o {:7.1f} MiB/s\n", i + 1, ours.back(), events,
               theirs.back());
  }
  // The signature fetch (a 404 here) is part of every download of ours; curl makes one
  // request only.
  const double m_ours = median(ours), m_curl = median(theirs);
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / theirs[i]);
  fmt::print("median: ours {:.1f} MiB/s, curl -o {:.1f} MiB/s, ratio of medians {:.2f}, median of run ratios {:.2f}\n",
             m_ours, m_curl, m_ours / m_curl, median(ratios));

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
