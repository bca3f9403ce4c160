// The page command "installUpdate" through the program's own command table in a running
// shell: it starts a signed installer, answers null at once, and the application's event
// loop ends with exit code 0 about three seconds after the first successful launch.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/dispatcher.h"
#include "shell/app.h"
#include "updater/installer_launch.h"
#include "updater/test_keys.h"

extern char** environ;

// Only a build that trusts the test publisher's key (the main test build) has this test:
// the installers it starts are signed with that key.
#if OMBRA_BUILD_NAMES_TEST_KEY
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const fs::path dir(std::string(rest.substr(0, colon)));
    if (!dir.empty() && ::access((dir / program).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// A private Xvfb that picks its own display number (-displayfd) and ends with this object;
// DISPLAY names it while it runs. It never resets (-noreset): by default a server resets
// when its last client leaves and drops a client that connects meanwhile, and a stray
// client of an earlier display of the same number may come and go before the test's.
class PrivateXvfb {
 public:
  PrivateXvfb() {
    int fds[2];
    if (::pipe(fds) != 0) {
      error_ = "pipe failed";
      return;
    }
    const std::vector<std::string> args = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);

    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&pfd, 1, 30000) > 0) {
      char buf[32];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (pid_ < 0 || number.find('\n') == std::string::npos) {
      error_ = "Xvfb did not start";
      return;
    }
    number.pop_back();
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
  }
  ~PrivateXvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PrivateXvfb(const PrivateXvfb&) = delete;
  PrivateXvfb& operator=(const PrivateXvfb&) = delete;

  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string error_;
};

// A context with no windows and no pages: the shell runs only its event loop.
shell::AppContext empty_context() {
  shell::AppContext c;
  c.config.product_name = "Install exit test";
  c.config.version = "2.1.0";
  c.config.identifier = "com.ombralabs.install-exit-test";
  c.assets.lookup = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  c.assets.admitted_script_hashes = [](std::string_view) { return std::vector<std::string>{}; };
  c.permissions.allowed = [](std::string_view, std::string_view) { return false; };
  return c;
}

// A fake installer: a script that records its start in `marker`, signed by the test
// publisher beside it ("<path>.sig").
void write_signed_installer(const std::string& path, const std::string& marker, fs::perms perms) {
  std::ofstream(path, std::ios::trunc) << "#!/bin/sh\necho started >> '" << marker << "'\n";
  fs::permissions(path, perms);
  ombra_test::sign_file(path, ombra_test::test_publisher_key());
}

struct Answer {
  bool answered = false;
  bool ok = false;
  std::string json;
};

// Sends "installUpdate" through the program's command table as a page of "main" would.
Answer send_install_update(shell::App& app, const std::string& path, const std::string& type) {
  auto answer = std::make_shared<Answer>();
  shell::InvokeRequest request;
  request.command = "installUpdate";
  request.args = {{"installerPath", path}, {"fileType", type}};
  request.window_label = "main";
  request.app = &app;
  request.reply = shell::Reply([answer](bool ok, std::string json) {
    answer->answered = true;
    answer->ok = ok;
    answer->json = std::move(json);
  });
  EXPECT_TRUE(core::dispatch_command(request)) << "installUpdate is not in the command table";
  return *answer;  // the command runs on the calling thread: answered by now
}

TEST(InstallUpdateInTheRunningShell, StartsTheInstallerAnswersNullAndExitsWithZeroAboutThreeSecondsLater) {
  if (!on_path("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_EQ(updater::publisher_public_key_hex(), ombra_test::test_public_key_hex());
  PrivateXvfb xvfb;
  ASSERT_TRUE(xvfb.error().empty()) << xvfb.error();

  char tmpl[] = "/tmp/ombra-install-exit-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);

  // "basic" starts the file itself; "AppImage" first makes it executable with chmod, so
  // its file is written without the execute bits.
  const std::string basic = dir + "/Ombravista Setup 2.2.0";
  const std::string basic_marker = dir + "/basic.ran";
  write_signed_installer(basic, basic_marker, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  const std::string appimage = dir + "/Ombravista-2.2.0.AppImage";
  const std::string appimage_marker = dir + "/appimage.ran";
  write_signed_installer(appimage, appimage_marker, fs::perms::owner_read | fs::perms::owner_write);

  Answer first, second;
  std::optional<Clock::time_point> first_launch;
  struct Later {
    shell::App* app;
    const std::string* path;
    Answer* answer;
  };
  Later later{nullptr, &appimage, &second};

  shell::Builder builder;
  builder.invoke_handler(core::dispatch_command);
  builder.setup([&](shell::App& app) -> std::expected<void, std::string> {
    first_launch = Clock::now();
    first = send_install_update(app, basic, "basic");
    // A second launch a second later, from the running event loop: it must not postpone the
    // exit that the first one set off.
    later.app = &app;
    g_timeout_add(
        1000,
        +[](gpointer data) -> gboolean {
          auto* l = static_cast<Later*>(data);
          *l->answer = send_install_update(*l->app, *l->path, "AppImage");
          return G_SOURCE_REMOVE;
        },
        &later);
    // A run that no exit thread ends is stopped here, with a code the test rejects.
    g_timeout_add_seconds(
        20,
        +[](gpointer data) -> gboolean {
          static_cast<shell::App*>(data)->exit(99);
          return G_SOURCE_REMOVE;
        },
        &app);
    return {};
  });
  testing::internal::CaptureStdout();
  const auto result = builder.run(empty_context());
  const auto ended = Clock::now();
  const std::string out = testing::internal::GetCapturedStdout();

  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, 0) << "99: no exit after 20 s";
  ASSERT_TRUE(first_launch.has_value()) << "the setup hook did not run";

  EXPECT_TRUE(first.answered);
  EXPECT_TRUE(first.ok) << first.json;
  EXPECT_EQ(first.json, "null");
  EXPECT_TRUE(second.answered) << "the event loop ended before the second launch";
  EXPECT_TRUE(second.ok) << second.json;
  EXPECT_EQ(second.json, "null");
  EXPECT_NE(out.find("Installer Type: basic\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Installer Type: AppImage\n"), std::string::npos) << out;

  EXPECT_TRUE(fs::exists(basic_marker)) << "the basic installer did not run";
  EXPECT_TRUE(fs::exists(appimage_marker)) << "the AppImage installer did not run";

  const double seconds = std::chrono::duration<double>(ended - *first_launch).count();
  // Only the early side is timed: a busy machine makes the run end later, never sooner.
  EXPECT_GE(seconds, 2.5) << "the run ended too early";

  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
#endif
