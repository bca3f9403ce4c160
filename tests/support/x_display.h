#pragma once
// Helpers for tests that need an X server (header only): a private Xvfb with GTK opened on
// it, programs started and run beside it, and the GTK main loop turned while waiting.
//
//   static inline test_support::PrivateDisplay display_;
//   SetUpTestSuite:    if (!display_.start(1280, 800)) return;   // then suite-wide setup
//   SetUp:             skip on display_.skip_reason(), fail on display_.failure()
//   TearDownTestSuite: display_.stop();
//
// The display is one per process: start() points DISPLAY and GDK_BACKEND at the new
// server and opens GTK's default display there, so programs started afterwards (xdotool,
// a tray host) use the same server.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtk/gtk.h>

extern char** environ;

namespace test_support {

// True when `program` names an executable file in one of PATH's folders.
inline bool on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest = path;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      std::string file(dir);
      file += '/';
      file += program;
      if (access(file.c_str(), X_OK) == 0) return true;
    }
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// Starts a program found on PATH, its arguments as given (no shell); -1 when it cannot be
// started. `quiet` sends its output and errors to /dev/null. File descriptors without
// O_CLOEXEC are inherited.
inline pid_t spawn(const std::vector<std::string>& args, bool quiet = false) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Starts a program found on PATH, its output and errors sent to /dev/null, that gets
// SIGTERM when this process ends however it ends; -1 when it cannot be started. File
// descriptors without O_CLOEXEC are inherited.
inline pid_t spawn_tied(const std::vector<std::string>& args) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: only async-signal-safe calls until exec.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);  // the parent ended before the signal was set
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 1);
    dup2(null, 2);
  }
  execvp(argv[0], argv.data());
  _exit(127);
}

// Asks a started program to end (SIGTERM) and waits for it.
inline void end_process(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// Turns the GTK main loop until `done` holds or `limit` passes; true when it holds. All
// that is pending is handled before `done` is asked again (a window mapped in one event is
// drawn in a later one), and the loop sleeps a little whenever nothing is pending.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + limit;
  while (!done()) {
    if (clock::now() > deadline) return false;
    bool handled = false;
    while (clock::now() <= deadline && g_main_context_iteration(nullptr, FALSE)) handled = true;
    if (!handled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Turns the GTK main loop for `span`, whatever happens.
inline void pump_for(std::chrono::milliseconds span) {
  pump_until([] { return false; }, span);
}

// Runs a program to its end while the main loop keeps turning; its exit status, or -1 when
// it could not start, was killed by a signal, or had to be killed after 20 seconds.
inline int run_to_end(const std::vector<std::string>& args, bool quiet = false) {
  const pid_t pid = spawn(args, quiet);
  if (pid < 0) return -1;
  int status = 0;
  const bool ended =
      pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::milliseconds(20000));
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private Xvfb server with one screen, and GTK opened on it.
class PrivateDisplay {
 public:
  PrivateDisplay() = default;
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  ~PrivateDisplay() { stop(); }

  // Starts Xvfb with a width x height x 24 screen, sets DISPLAY and GDK_BACKEND for it and
  // opens GTK there; true when GTK is ready. Otherwise skip_reason() is set when Xvfb or
  // one of `also_needed` is not installed, failure() when the server or GTK did not start.
  bool start(int width, int height, std::initializer_list<std::string_view> also_needed = {}) {
    bool missing = !on_path("Xvfb");
    std::string names = "Xvfb";
    for (std::string_view program : also_needed) {
      missing = missing || !on_path(program);
      names += " or ";
      names += program;
    }
    if (missing) {
      skip_ = names + " is not installed";
      return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      failure_ = "pipe failed";
      return false;
    }
    // Only the writing end goes to Xvfb.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // Xvfb picks a free display number itself and writes it to the pipe. It ends with this
    // process, even after a crash, by the parent-death signal, not by -terminate: with
    // -terminate the first client that leaves ends the server, and on a busy machine a
    // stray client of an earlier display with the same number (a test's helper still
    // polling, a program outliving its test) can come and go before GTK connects. For the
    // same reason it never resets (-noreset): by default a server resets when its last
    // client leaves, and drops a client that connects meanwhile before answering its setup.
    xvfb_ = spawn_tied({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                        std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"});
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    while (xvfb_ > 0 && number.find('\n') == std::string::npos && poll(&pfd, 1, 30000) > 0) {
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (xvfb_ < 0 || number.find('\n') == std::string::npos) {
      failure_ = "Xvfb did not start";
      return false;
    }
    number.pop_back();
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
#if defined(__SANITIZE_ADDRESS__)
    // An earlier display of this process was left open by stop() (below); GTK would take it
    // for the default again. Only a run of several suites in one process comes here.
    if (GdkDisplay* stale = gdk_display_get_default()) gdk_display_close(stale);
#endif
    if (!gtk_init_check(nullptr, nullptr)) {
      failure_ = "gtk_init failed on display " + name_;
      return false;
    }
    return true;
  }

  // Closes GTK's display and stops Xvfb; nothing when neither is open.
  void stop() {
    if (xvfb_ > 0) {
      // Under the sanitizers the display stays open until the process ends: GDK leaves a
      // closed display in reference cycles with its screen, windows and queued events,
      // which the leak check at the end would report as the test's own.
#if !defined(__SANITIZE_ADDRESS__)
      if (GdkDisplay* display = gdk_display_get_default()) gdk_display_close(display);
#endif
      end_process(xvfb_);
      xvfb_ = -1;
    }
  }

  // Why the display's tests cannot run here ("Xvfb is not installed"), or empty.
  const std::string& skip_reason() const { return skip_; }
  // What went wrong while starting, or empty.
  const std::string& failure() const { return failure_; }
  // The display's name, ":N", once Xvfb has started.
  const std::string& name() const { return name_; }
  // The server's process, -1 when none runs.
  pid_t server_pid() const { return xvfb_; }

 private:
  pid_t xvfb_ = -1;
  std::string skip_;
  std::string failure_;
  std::string name_;
};

}  // namespace test_support
