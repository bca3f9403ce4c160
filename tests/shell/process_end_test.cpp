// How the process ends when its X display goes and when its teardown hangs, each in a child
// process that also holds what used to keep such a process alive: an atexit handler that
// waits for a worker which never finishes (as a static destructor joining a thread would).
// The parent waits for each child with a generous deadline and kills it after that.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "shell/process_end.h"
#include "support/x_display.h"

namespace {

using namespace std::chrono_literals;

// Waits on a condition nobody signals: the worker that never finishes.
void wait_forever() {
  static std::mutex m;
  static std::condition_variable cv;
  std::unique_lock lock(m);
  cv.wait(lock, [] { return false; });
}

// The exit code of child `pid` once it ends, or nothing if it still runs after `deadline`
// (it is then killed).
std::optional<int> exit_code_within(pid_t pid, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

// A private Xvfb of its own (not the display tests' shared one: it is killed here).
struct Server {
  pid_t pid = -1;
  std::string name;

  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = test_support::spawn_tied(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "64x64x24", "-nolisten", "tcp", "-noreset"});
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    while (pid > 0 && number.find('\n') == std::string::npos && poll(&pfd, 1, 60000) > 0) {
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    number.pop_back();
    name = ":" + number;
    return true;
  }
  ~Server() {
    if (pid > 0) test_support::end_process(pid);
  }
};

TEST(DisplayLoss, EndsTheProcessWithCodeOneWhateverElseWaits) {
  if (!test_support::on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  struct Case {
    const char* what;
    bool from_a_worker;  // the thread that sees the loss is not the main one
  };
  for (const Case& c : {Case{"seen by the main thread", false}, Case{"seen by a worker thread", true}}) {
    SCOPED_TRACE(c.what);
    Server server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      Display* display = XOpenDisplay(server.name.c_str());
      if (!display) _exit(90);
      shell::end_with_the_display();
      // What an ordinary exit would wait for, and a thread that never ends.
      std::atexit(wait_forever);
      std::thread(wait_forever).detach();
      auto poll_display = [display] {
        for (;;) {
          XNoOp(display);
          XSync(display, False);
          std::this_thread::sleep_for(10ms);
        }
      };
      (void)!write(ready[1], "r", 1);
      if (c.from_a_worker) {
        std::thread(poll_display).detach();
        wait_forever();
      }
      poll_display();
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child did not connect";
    close(ready[0]);
    test_support::end_process(server.pid);
    server.pid = -1;
    const auto code = exit_code_within(child, 60s);
    ASSERT_TRUE(code.has_value()) << "the process still ran a minute after its display went";
    EXPECT_EQ(*code, 1);
  }
}

TEST(TeardownWatchdog, EndsAHangingTeardownWithTheProgramsCodeAndLetsAPromptOneFinish) {
  struct Case {
    const char* what;
    bool hangs;
    int expected;
  };
  for (const Case& c : {Case{"a teardown that hangs", true, 7}, Case{"a teardown that ends", false, 0}}) {
    SCOPED_TRACE(c.what);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::atexit(wait_forever);
      {
        const shell::TeardownWatchdog watchdog(200ms, 7);
        if (c.hangs) wait_forever();
      }
      // Dropped in time: the watchdog must not end the process later on.
      std::this_thread::sleep_for(600ms);
      _exit(0);
    }
    const auto code = exit_code_within(child, 60s);
    ASSERT_TRUE(code.has_value()) << "the process still ran a minute later";
    EXPECT_EQ(*code, c.expected);
  }
}

}  // namespace
