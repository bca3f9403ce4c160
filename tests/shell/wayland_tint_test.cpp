// The tint's helper as the program drives it: helpers of the test's own (small shell
// scripts) stand in for the layer-surface one, saying "ready" or not, and recording the lines
// they are sent. Each case waits on GLib's main loop for what it expects, with a generous
// deadline.
#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "shell/wayland_tint.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Runs the default main context until `done`, for at most a minute.
bool run_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return true;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class WaylandTintTest : public ::testing::Test {
 protected:
  // A helper whose body is `script` (sh), in the test's folder.
  std::string helper(const std::string& script) {
    const auto path = dir / "helper";
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }
  void start(const std::string& path) {
    tint = std::make_unique<shell::WaylandTint>(
        path, [this] { ++readies; }, [this](const std::string& why) { failures.push_back(why); });
  }
  std::filesystem::path out() const { return dir / "lines"; }

  test_support::TempDir dir{"ombra-wayland-tint"};
  std::unique_ptr<shell::WaylandTint> tint;
  int readies = 0;
  std::vector<std::string> failures;
};

TEST_F(WaylandTintTest, SendsTheColourFromReadyOnAndTransparentWhileNotShown) {
  start(helper("echo ready\nexec cat >\"" + out().string() + "\""));
  // A colour set before the helper is ready goes to it once it is.
  tint->set_colour({0.1, 0.2, 0.3, 0.5});
  EXPECT_FALSE(tint->ready());
  ASSERT_TRUE(run_until([&] { return readies == 1; }));
  EXPECT_TRUE(tint->ready());
  tint->set_colour({1, 0, 0, 0.25});
  tint->set_shown(false);
  tint->set_colour({0, 1, 0, 0.75});  // while hidden: still transparent
  tint->set_shown(true);
  // Closing the socket ends the helper's input: its `cat` ends with every line written.
  tint.reset();
  const std::string expected =
      "0.100000 0.200000 0.300000 0.500000\n"
      "1.000000 0.000000 0.000000 0.250000\n"
      "0.000000 0.000000 0.000000 0.000000\n"
      "0.000000 0.000000 0.000000 0.000000\n"
      "0.000000 1.000000 0.000000 0.750000\n";
  ASSERT_TRUE(run_until([&] { return read_text(out()) == expected; })) << read_text(out());
  EXPECT_TRUE(failures.empty());
}

// Each way the helper can fail: told once, from the main loop (never while the object is
// being built), never as ready.
TEST_F(WaylandTintTest, AHelperThatFailsIsToldOnceWithWhy) {
  struct Case {
    const char* what;
    std::optional<std::string> script;  // none: no such program
    int readies;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", std::nullopt, 0, ""},
      {"ends at once, saying nothing", "exit 2", 0, "it ended before its surface showed"},
      {"ends at once, saying why", "echo the compositor offers no layer shell\nexit 2", 0,
       "the compositor offers no layer shell"},
      {"ends after it was ready", "echo ready\nexit 0", 1, "it ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    readies = 0;
    failures.clear();
    start(c.script ? helper(*c.script) : (dir / "no-such-helper").string());
    EXPECT_TRUE(failures.empty()) << "told while being built";
    ASSERT_TRUE(run_until([&] { return !failures.empty(); }));
    // Some turns more: nothing else comes.
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(readies, c.readies);
    EXPECT_FALSE(tint->ready());
    if (*c.reason) EXPECT_EQ(failures.front(), c.reason);
    EXPECT_FALSE(failures.front().empty());
    // After it, colours go nowhere and nothing breaks.
    tint->set_colour({0, 0, 0, 0.5});
    tint->set_shown(false);
    tint.reset();
  }
}

TEST_F(WaylandTintTest, TheOwnerMayDropItWhenTold) {
  tint = std::make_unique<shell::WaylandTint>(
      helper("exit 2"), [] {}, [this](const std::string&) { tint.reset(); });
  ASSERT_TRUE(run_until([&] { return !tint; }));
}

TEST_F(WaylandTintTest, TheHelperEndsWithIt) {
  const auto pid_file = dir / "pid";
  start(helper("echo $$ >\"" + pid_file.string() + "\"\necho ready\nexec cat >/dev/null"));
  ASSERT_TRUE(run_until([&] { return readies == 1; }));
  const pid_t pid = std::stoi(read_text(pid_file));
  EXPECT_EQ(kill(pid, 0), 0);
  tint.reset();
  // (Reaped by the main loop's child watch once it ends.)
  ASSERT_TRUE(run_until([&] { return kill(pid, 0) != 0; }));
}

}  // namespace
