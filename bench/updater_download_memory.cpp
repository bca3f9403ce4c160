// Peak memory of the two installer downloads (the one-piece download_installer and the
// streamed download_installer_with_progress) for one large installer over loopback HTTPS
// from the local test service. Each download runs in a fresh child process, whose peak
// resident set (VmHWM) is the figure, so one run's memory never counts in another's.
//
//   bench_updater_download_memory [runs=3] [MiB=300]
//
// Prints each run's peak RSS in MiB and the medians, and the peak of a child that does no
// download (the baseline every child starts from).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_util.h"
#include "tests/support/https_service.h"
#include "updater/download.h"

using bench::median;

namespace {

// The peak resident set of this process so far, MiB.
double peak_rss_mib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return -1;
}

// Runs `work` in a child process; its peak RSS in MiB, or a negative figure when it failed.
double peak_of(const std::function<bool()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const double peak = work() ? peak_rss_mib() : -1;
    (void)!::write(fds[1], &peak, sizeof peak);
    ::_exit(0);
  }
  ::close(fds[1]);
  double peak = -1;
  if (::read(fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::uint64_t mib = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
  const std::uint64_t size = mib << 20;

  nlohmann::json routes = nlohmann::json::object();
  routes["/bench/setup.bin"] = {{"body_size", size}, {"chunk_size", 1 << 18}};
  ombra_test::HttpsService service(routes);
  const std::string dir = ombra_test::detail::make_temp_dir("ombra-bench-download-memory-");
  const std::string url = service.url("/bench/setup.bin");
  updater::DownloadOptions options;
  options.temp_dir = dir + "/";
  options.extra_ca_file = service.ca_file();

  auto whole = [&] {
    auto r = updater::download_installer(url, options);
    return r && std::filesystem::file_size(*r) == size;
  };
  auto streamed = [&] {
    auto r = updater::download_installer_with_progress(
        url, [](std::uint64_t) -> std::expected<void, std::string> { return {}; }, options);
    return r && std::filesystem::file_size(*r) == size;
  };

  fmt::print("peak RSS of one {} MiB installer download over loopback HTTPS, {} runs each\n", mib, runs);
  const double baseline = peak_of([] { return true; });
  std::vector<double> w, s;
  for (int i = 0; i < runs; ++i) {
    w.push_back(peak_of(whole));
    s.push_back(peak_of(streamed));
    if (w.back() < 0 || s.back() < 0) {
      fmt::print(stderr, "a download failed\n");
      return 1;
    }
    fmt::print("  run {}: one piece {:7.1f} MiB, streamed {:7.1f} MiB\n", i + 1, w.back(), s.back());
  }
  fmt::print(
      "median peak RSS: one piece {:.1f} MiB, streamed {:.1f} MiB (a child that downloads nothing: {:.1f} MiB)\n",
      median(w), median(s), baseline);
  fmt::print("FIGURE download_one_piece_peak_rss {:.1f} MiB\nFIGURE download_streamed_peak_rss {:.1f} MiB\n", median(w),
             median(s));

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
