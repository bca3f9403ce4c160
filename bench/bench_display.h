#pragma once
// Helpers of the benchmark programs that run on a display of their own (header only):
// programs started quietly, a private display, and the CPU time of other processes and their
// trees from /proc.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/x_display.h"

extern char** environ;

namespace bench {

// A program started with its output and errors sent to /dev/null; -1 when it cannot be.
inline pid_t spawn_quiet(const std::vector<std::string>& args) { return test_support::spawn(args, /*quiet=*/true); }

using test_support::on_path;

// A private 1920x1080 display for a whole benchmark, with xcompmgr over it when installed
// (as on a desktop), DISPLAY and GDK_BACKEND pointing at it and GTK open there; stopped
// when it goes.
struct OwnDisplay {
  test_support::PrivateDisplay display;
  pid_t xvfb = -1;
  pid_t compositor = -1;
  std::string number;

  // Nothing when the display runs; otherwise the exit status the benchmark ends with: 0 when
  // Xvfb is not installed (nothing to measure), 1 when it does not start. Says why.
  std::optional<int> start() {
    if (!display.start(1920, 1080)) {
      if (!display.skip_reason().empty()) {
        std::printf("%s: nothing measured\n", display.skip_reason().c_str());
        return 0;
      }
      std::fprintf(stderr, "%s\n", display.failure().c_str());
      return 1;
    }
    xvfb = display.server_pid();
    number = display.name().substr(1);
    if (on_path("xcompmgr")) compositor = spawn_quiet({"xcompmgr"});
    return std::nullopt;
  }
  ~OwnDisplay() {
    if (compositor > 0) test_support::end_process(compositor);
  }
};

inline std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fields of /proc/<pid>/stat after the command name (the first is the state, field 3).
inline std::vector<std::string> stat_fields(pid_t pid) {
  const std::string text = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 > text.size()) return {};
  std::istringstream in(text.substr(close + 2));
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// User + system time of another process, seconds.
inline double process_cpu_seconds(pid_t pid) {
  if (pid <= 0) return 0;
  const auto f = stat_fields(pid);
  if (f.size() < 13) return 0;
  return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process and every process below it.
inline std::vector<pid_t> process_tree(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> kids;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    const pid_t pid = std::stoi(name);
    const auto f = stat_fields(pid);
    if (f.size() > 1) kids[std::stoi(f[1])].push_back(pid);
  }
  std::vector<pid_t> out{root};
  for (std::size_t i = 0; i < out.size(); ++i)
    for (pid_t k : kids[out[i]]) out.push_back(k);
  return out;
}

}  // namespace bench
