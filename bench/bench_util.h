#pragma once
// Small helpers the benchmark programs share: medians, timing a `curl -o` of the same
// transfer, and private XDG folders for a run's web data.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// The load average over 1, 5 and 15 minutes, as /proc/loadavg gives it.
inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What one `curl -o` took: wall time and CPU time (user + system), in seconds.
struct CurlRun {
  double seconds = -1;
  double cpu_seconds = -1;
};

// Runs `curl -o out url` trusting `ca`; seconds is negative on failure.
inline CurlRun run_curl_measured(const std::string& url, const std::string& ca, const std::string& out) {
  std::vector<std::string> argv = {"curl", "-sS", "--fail", "--cacert", ca, "-o", out, url};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, args.data(), environ) != 0) return {};
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  CurlRun run;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  run.cpu_seconds = secs(usage.ru_utime) + secs(usage.ru_stime);
  return run;
}

// Runs `curl -o out url` trusting `ca` and returns its wall time in seconds, or a negative
// value on failure.
inline double run_curl(const std::string& url, const std::string& ca, const std::string& out) {
  return run_curl_measured(url, ca, out).seconds;
}

// Makes a fresh folder under /tmp named after `prefix` and points XDG_CONFIG_HOME,
// XDG_DATA_HOME and XDG_CACHE_HOME into it; nothing when the folder cannot be made.
inline std::optional<std::filesystem::path> private_xdg_home(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + ".XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return std::nullopt;
  }
  const std::filesystem::path tmp = tmpl;
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const auto dir = tmp / var;
    std::filesystem::create_directories(dir);
    setenv(var, dir.c_str(), 1);
  }
  return tmp;
}

}  // namespace bench
