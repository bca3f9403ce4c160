#pragma once
// Helpers of the benchmark programs that run on a display of their own (header only):
// programs started quietly, a private Xvfb, and the CPU time of other processes and their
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

extern char** environ;

namespace bench {

// Starts a program found on PATH with its output and errors sent to /dev/null; -1 when it
// cannot be started.
inline pid_t spawn_quiet(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline bool on_path(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Starts Xvfb (1920x1080x24) on a free display; its display number, or empty.
inline std::string start_xvfb(pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid = spawn_quiet({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten",
                     "tcp", "-terminate"});
  close(fds[1]);
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&pfd, 1, 10000) > 0) {
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, n);
  }
  close(fds[0]);
  if (pid < 0 || number.find('\n') == std::string::npos) return {};
  number.pop_back();
  return number;
}

// A private 1920x1080 display for a whole benchmark, with xcompmgr over it when installed
// (as on a desktop), DISPLAY and GDK_BACKEND pointing at it; stopped when it goes.
struct OwnDisplay {
  pid_t xvfb = -1;
  pid_t compositor = -1;
  std::string number;

  // Nothing when the display runs; otherwise the exit status the benchmark ends with: 0 when
  // Xvfb is not installed (nothing to measure), 1 when it does not start. Says why.
  std::optional<int> start() {
    if (!on_path("Xvfb")) {
      std::printf("Xvfb is not installed: nothing measured\n");
      return 0;
    }
    number = start_xvfb(xvfb);
    if (number.empty()) {
      std::fprintf(stderr, "Xvfb did not start\n");
      return 1;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    if (on_path("xcompmgr")) compositor = spawn_quiet({"xcompmgr"});
    return std::nullopt;
  }
  ~OwnDisplay() {
    for (pid_t pid : {compositor, xvfb}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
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
