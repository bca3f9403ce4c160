#include "updater/installer_launch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "test_keys.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombra_test::sign_file;
using ombra_test::SigningKey;

// Records the calls of the exit callback.
class ExitProbe {
 public:
  updater::ExitApp callback() {
    return [state = state_](int code) {
      std::lock_guard lock(state->mutex);
      state->codes.push_back(code);
      state->cv.notify_all();
    };
  }
  // Waits until `n` calls arrived (or a generous deadline passed) and returns the codes.
  std::vector<int> wait_for(size_t n) {
    std::unique_lock lock(state_->mutex);
    state_->cv.wait_for(lock, 10s, [&] { return state_->codes.size() >= n; });
    return state_->codes;
  }
  std::vector<int> codes() {
    std::lock_guard lock(state_->mutex);
    return state_->codes;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<int> codes;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A shell script that writes its argv, one "argv0=" line then one "arg=" line per
// argument, and "END", into `marker`. It uses shell built-ins only, so it runs with any
// $PATH.
std::string recorder_script(const std::string& marker) {
  return "#!/bin/sh\n{ printf 'argv0=%s\\n' \"$0\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; "
         "printf 'END\\n'; } > '" +
         marker + "'\n";
}

void write_file(const std::string& path, const std::string& content, mode_t mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  ::chmod(path.c_str(), mode);
}

// The lines a recorder wrote, once it has finished; none if nothing ran within the wait.
std::optional<std::vector<std::string>> wait_for_marker(const std::string& marker,
                                                        std::chrono::milliseconds wait = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(marker);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (!lines.empty() && lines.back() == "END") {
      lines.pop_back();
      return lines;
    }
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

class InstallUpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t != nullptr && t[0] == '/' ? t : "/tmp") + "/ombra install XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    bin_ = dir_ + "/fake bin";
    empty_bin_ = dir_ + "/empty bin";
    fs::create_directory(bin_);
    fs::create_directory(empty_bin_);
    // Stand-ins for the other systems' installer tools; each records how it was started.
    for (const char* tool : {"msiexec", "installer", "open", "pkexec"}) {
      write_file(bin_ + "/" + tool, recorder_script(dir_ + "/" + tool + ".marker"), 0755);
    }
    if (const char* p = std::getenv("PATH")) old_path_ = p;
    set_path(bin_ + ":/usr/bin:/bin");
  }

  void TearDown() override {
    if (old_path_) ::setenv("PATH", old_path_->c_str(), 1);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static void set_path(const std::string& p) { ::setenv("PATH", p.c_str(), 1); }

  // A signed recorder script as the installer; its marker is "<path>.marker".
  std::string make_installer(const std::string& name, mode_t mode = 0755) {
    const std::string path = dir_ + "/" + name;
    write_file(path, recorder_script(path + ".marker"), mode);
    sign_file(path, key_);
    return path;
  }

  // Runs install_update with the test key; the exit comes 10 ms after a successful start.
  std::expected<void, std::string> install(const std::string& path, const std::string& type,
                                           std::optional<std::string> key = std::nullopt) {
    testing::internal::CaptureStdout();
    auto r = updater::install_update(path, type, exit_.callback(), key.value_or(key_.public_hex), 10ms);
    stdout_ = testing::internal::GetCapturedStdout();
    return r;
  }

  // A start that succeeds, with an exit of its own (not exit_'s): once its installer has
  // run and its exit (10 ms after it) has come, whatever an earlier start had set off, an
  // installer or an exit, would have shown too.
  void start_sentinel() {
    const std::string path = make_installer("sentinel.sh");
    ExitProbe exit;
    testing::internal::CaptureStdout();
    const auto r = updater::install_update(path, "basic", exit.callback(), key_.public_hex, 10ms);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_TRUE(wait_for_marker(path + ".marker").has_value());
    ASSERT_EQ(exit.wait_for(1), std::vector<int>{0});
  }

  std::string dir_, bin_, empty_bin_;
  std::optional<std::string> old_path_;
  SigningKey key_ = ombra_test::test_publisher_key();
  ExitProbe exit_;
  std::string stdout_;
};

TEST(InstallerLaunchTable, RowsOfTheTable) {
  const std::string p = "/tmp/dir with blanks/setup file";
  struct Row {
    std::string type, program;
    std::vector<std::string> args;
    bool itself, chmod_first;
    std::string failure_text;
  };
  const Row rows[] = {
      {"msi", "msiexec", {"/i", p, "/quiet", "/norestart"}, false, false, ""},
      {"exe", p, {"/S", "/R"}, true, false, ""},
      {"nsis", p, {"/S", "/R"}, true, false, ""},
      {"inno", p, {"/VERYSILENT"}, true, false, ""},
      {"basic", p, {}, true, false, "Failed to launch basic installer"},
      {"pkg", "installer", {"-pkg", p, "-target", "/"}, false, false, ""},
      {"dmg", "open", {p}, false, false, ""},
      {"app", "open", {p}, false, false, ""},
      {"deb", "pkexec", {"dpkg", "-i", p}, false, false, ""},
      {"AppImage", p, {}, true, true, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    const auto launch = updater::installer_launch_for(row.type, p);
    ASSERT_TRUE(launch.has_value());
    EXPECT_EQ(launch->program, row.program);
    EXPECT_EQ(launch->args, row.args);
    EXPECT_EQ(launch->program_is_installer, row.itself);
    EXPECT_EQ(launch->make_executable_first, row.chmod_first);
    EXPECT_EQ(launch->failure_text, row.failure_text);
  }
  for (const char* other : {"", "MSI", "Exe", "appimage", " msi", "msi ", "deb\n", "zip"}) {
    EXPECT_FALSE(updater::installer_launch_for(other, p).has_value()) << other;
  }
}

// Each type whose program can run here starts the signed installer (or the stand-in tool)
// with exactly the row's arguments, each one argument, and the deferred exit follows.
struct StartCase {
  std::string type;
  std::string tool;               // empty: the installer itself runs
  std::vector<std::string> args;  // "@" stands for the installer's path
};

class InstallUpdateStarts : public InstallUpdateTest, public testing::WithParamInterface<StartCase> {};

TEST_P(InstallUpdateStarts, StartsWithTheRowsArguments) {
  const auto& c = GetParam();
  // Not executable: only the AppImage row makes it so; tools get it as an argument.
  const bool runs_itself = c.tool.empty();
  const mode_t mode = c.type == "AppImage" || !runs_itself ? 0644 : 0755;
  const std::string path = make_installer("my installer." + c.type, mode);

  const auto r = install(path, c.type);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(stdout_, "Installer Type: " + c.type + "\n");

  const std::string marker = runs_itself ? path + ".marker" : dir_ + "/" + c.tool + ".marker";
  const auto lines = wait_for_marker(marker);
  ASSERT_TRUE(lines.has_value()) << "nothing ran";
  std::vector<std::string> expected{"argv0=" + (runs_itself ? path : bin_ + "/" + c.tool)};
  for (const auto& a : c.args) expected.push_back("arg=" + (a == "@" ? path : a));
  EXPECT_EQ(*lines, expected);

  EXPECT_EQ(exit_.wait_for(1), std::vector<int>{0});
}

INSTANTIATE_TEST_SUITE_P(Types, InstallUpdateStarts,
                         testing::Values(StartCase{"basic", "", {}}, StartCase{"exe", "", {"/S", "/R"}},
                                         StartCase{"nsis", "", {"/S", "/R"}}, StartCase{"inno", "", {"/VERYSILENT"}},
                                         StartCase{"AppImage", "", {}},
                                         StartCase{"msi", "msiexec", {"/i", "@", "/quiet", "/norestart"}},
                                         StartCase{"pkg", "installer", {"-pkg", "@", "-target", "/"}},
                                         StartCase{"dmg", "open", {"@"}}, StartCase{"app", "open", {"@"}},
                                         StartCase{"deb", "pkexec", {"dpkg", "-i", "@"}}),
                         [](const testing::TestParamInfo<StartCase>& info) { return info.param.type; });

// The variables the program sets for WebKit's helper processes are theirs alone: an
// installer started by its path, as a tool found on $PATH, sees none of them.
TEST_F(InstallUpdateTest, InstallersSeeNoneOfTheWebHelpersVariables) {
  const char* const helper_variables[] = {"MALLOC_ARENA_MAX", "JSC_useJIT", "WEBKIT_DISABLE_DMABUF_RENDERER"};
  // A program that makes web views has them set and withheld as it loads; here they are
  // set the same way when this test program has not done so.
  for (const char* name : helper_variables) {
    if (std::getenv(name) != nullptr) continue;
    ::setenv(name, "1", 0);
    platform::withhold_from_started_programs(name);
  }
  ::setenv("OMBRA_INSTALLER_SEES", "kept", 1);
  // Writes each variable's value, or "unset", then the one every program inherits.
  auto env_recorder = [](const std::string& marker) {
    return "#!/bin/sh\n{ printf '%s|%s|%s|%s\\n' \"${MALLOC_ARENA_MAX-unset}\" \"${JSC_useJIT-unset}\" "
           "\"${WEBKIT_DISABLE_DMABUF_RENDERER-unset}\" \"${OMBRA_INSTALLER_SEES-unset}\"; printf 'END\\n'; } > '" +
           marker + "'\n";
  };
  for (const std::string type : {"exe", "nsis", "inno", "basic", "AppImage", "msi"}) {
    SCOPED_TRACE(type);
    const std::string path = dir_ + "/env-" + type;
    const std::string marker = type == "msi" ? dir_ + "/msiexec.marker" : path + ".marker";
    fs::remove(marker);
    write_file(type == "msi" ? bin_ + "/msiexec" : path, env_recorder(marker), 0755);
    if (type == "msi") write_file(path, "msi package", 0644);
    sign_file(path, key_);
    const auto r = install(path, type);
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto lines = wait_for_marker(marker);
    ASSERT_TRUE(lines.has_value()) << "nothing ran";
    EXPECT_EQ(*lines, std::vector<std::string>{"unset|unset|unset|kept"});
  }
  ::unsetenv("OMBRA_INSTALLER_SEES");
}

TEST_F(InstallUpdateTest, AppImageMadeExecutableBeforeItStarts) {
  const std::string path = make_installer("Ombravista.AppImage", 0644);
  ASSERT_TRUE(install(path, "AppImage").has_value());
  ASSERT_TRUE(wait_for_marker(path + ".marker").has_value());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

TEST_F(InstallUpdateTest, AppImageStartsWithoutChmodOnPath) {
  const std::string path = make_installer("Ombravista.AppImage", 0755);
  set_path(empty_bin_);
  const auto r = install(path, "AppImage");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(wait_for_marker(path + ".marker").has_value());
  EXPECT_EQ(exit_.wait_for(1), std::vector<int>{0});
}

TEST_F(InstallUpdateTest, UnknownTypesStartNothing) {
  const std::string path = make_installer("setup.exe");
  for (const std::string type : {"MSI", "", "Exe", "appimage", "exe ", "zip"}) {
    SCOPED_TRACE("[" + type + "]");
    const auto r = install(path, type);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Unknown installer type: " + type);
    EXPECT_EQ(stdout_, "Installer Type: " + type + "\n");
  }
  ASSERT_NO_FATAL_FAILURE(start_sentinel());
  EXPECT_FALSE(fs::exists(path + ".marker"));
  EXPECT_TRUE(exit_.codes().empty());
}

// Whatever is wrong with the installer or its signature, nothing of the row runs.
struct Refusal {
  std::string name;
  // Spoils the signed installer at `path` in some way; may change the key given.
  std::function<void(const std::string& path, std::string& key_hex)> spoil;
  std::string reason;  // expected text after "Installer verification failed: "; empty: any
};

class InstallUpdateRefuses : public InstallUpdateTest, public testing::WithParamInterface<Refusal> {};

TEST_P(InstallUpdateRefuses, StartsNothing) {
  const auto& c = GetParam();
  std::vector<std::string> markers;
  for (const std::string type : {"basic", "AppImage", "msi"}) {
    SCOPED_TRACE(type);
    const std::string path = make_installer("setup-" + type, type == "basic" ? 0755 : 0644);
    std::string key = key_.public_hex;
    c.spoil(path, key);
    struct stat before {};
    const bool existed = ::lstat(path.c_str(), &before) == 0;

    const auto r = install(path, type, key);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with("Installer verification failed: ")) << r.error();
    if (!c.reason.empty()) {
      EXPECT_EQ(r.error(), "Installer verification failed: " + c.reason);
    }
    EXPECT_EQ(stdout_, "Installer Type: " + type + "\n");

    // chmod did not run either.
    struct stat after {};
    if (existed && ::lstat(path.c_str(), &after) == 0) {
      EXPECT_EQ(after.st_mode, before.st_mode);
    }
    markers.push_back(path + ".marker");
  }
  ASSERT_NO_FATAL_FAILURE(start_sentinel());
  for (const auto& marker : markers) EXPECT_FALSE(fs::exists(marker)) << marker;
  EXPECT_FALSE(fs::exists(dir_ + "/msiexec.marker"));
  EXPECT_TRUE(exit_.codes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Verification, InstallUpdateRefuses,
    testing::Values(
        Refusal{"Unsigned", [](const std::string& p, std::string&) { fs::remove(p + ".sig"); }, ""},
        Refusal{"SignedByAnotherKey",
                [](const std::string& p, std::string&) { sign_file(p, ombra_test::random_key()); },
                "the signature does not match the publisher's key"},
        Refusal{"TrustingAnotherKey",
                [](const std::string&, std::string& key) { key = ombra_test::random_key().public_hex; },
                "the signature does not match the publisher's key"},
        Refusal{"TamperedAfterSigning",
                [](const std::string& p, std::string&) { std::ofstream(p, std::ios::app) << "# one more line\n"; },
                "the signature does not match the publisher's key"},
        Refusal{"ByteFlipped",
                [](const std::string& p, std::string&) {
                  std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
                  f.seekp(12);
                  f.put('#');
                },
                "the signature does not match the publisher's key"},
        Refusal{"SignatureTruncated", [](const std::string& p, std::string&) { fs::resize_file(p + ".sig", 63); },
                "the signature is malformed (it must be 64 bytes)"},
        Refusal{"SignatureTooLong",
                [](const std::string& p, std::string&) { std::ofstream(p + ".sig", std::ios::app) << "\n"; },
                "the signature is malformed (it must be 64 bytes)"},
        Refusal{"SignatureEmpty",
                [](const std::string& p, std::string&) { std::ofstream(p + ".sig", std::ios::trunc); },
                "the signature is malformed (it must be 64 bytes)"},
        Refusal{"InstallerMissing", [](const std::string& p, std::string&) { fs::remove(p); },
                "cannot open the installer: No such file or directory (os error 2)"},
        Refusal{"InstallerIsSymlink",
                [](const std::string& p, std::string&) {
                  fs::rename(p, p + ".real");
                  fs::create_symlink(p + ".real", p);
                },
                "cannot open the installer: Too many levels of symbolic links (os error 40)"},
        Refusal{"InstallerWritableByOthers", [](const std::string& p, std::string&) { ::chmod(p.c_str(), 0666); },
                "the installer is writable by other users"},
        Refusal{"NoKeyConfigured", [](const std::string&, std::string& key) { key.clear(); },
                "no publisher key is configured in this build"},
        Refusal{"MalformedKey", [](const std::string&, std::string& key) { key = key.substr(2); }, ""},
        Refusal{"NonHexKey", [](const std::string&, std::string& key) { key[5] = 'g'; }, ""}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(InstallUpdateTest, StartErrors) {
  // A signed installer that cannot be executed: the system's text, except for "basic".
  const std::string path = make_installer("setup.bin", 0644);
  auto r = install(path, "exe");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Permission denied (os error 13)");
  r = install(path, "inno");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Permission denied (os error 13)");
  r = install(path, "basic");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Failed to launch basic installer");

  // Tools this system does not have.
  set_path(empty_bin_);
  for (const char* type : {"msi", "pkg", "dmg", "deb"}) {
    r = install(path, type);
    ASSERT_FALSE(r.has_value()) << type;
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)") << type;
  }
  set_path(bin_ + ":/usr/bin:/bin");
  ASSERT_NO_FATAL_FAILURE(start_sentinel());
  EXPECT_TRUE(exit_.codes().empty());
}

TEST_F(InstallUpdateTest, InstallerItselfIsNotLookedUpOnPath) {
  // A bare name means the file in the working folder, the one that was verified, never a
  // program of the same name on $PATH.
  const std::string path = make_installer("setup.sh", 0755);
  write_file(bin_ + "/setup.sh", recorder_script(dir_ + "/impostor.marker"), 0755);
  const auto cwd = fs::current_path();
  fs::current_path(dir_);
  const auto r = install("setup.sh", "basic");
  fs::current_path(cwd);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(wait_for_marker(path + ".marker").has_value());
  EXPECT_FALSE(fs::exists(dir_ + "/impostor.marker"));
}

TEST_F(InstallUpdateTest, EachSuccessfulStartStartsOneExit) {
  const std::string a = make_installer("a.sh");
  const std::string b = make_installer("b.sh");
  ASSERT_TRUE(install(a, "basic").has_value());
  ASSERT_TRUE(install(b, "exe").has_value());
  EXPECT_EQ(exit_.wait_for(2), (std::vector<int>{0, 0}));
}

#if OMBRA_BUILD_NAMES_NO_KEY
// Only a build that names no publisher key (the sanitizer build) has this test.
TEST_F(InstallUpdateTest, BuildKeyIsUsedByDefault) {
  ASSERT_TRUE(updater::publisher_public_key_hex().empty());
  const std::string path = make_installer("setup.sh");
  testing::internal::CaptureStdout();
  const auto r = updater::install_update(path, "basic", exit_.callback());
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Installer verification failed: no publisher key is configured in this build");
}
#endif

TEST(DeferredExit, ReturnsAtOnceThenExitsWithZero) {
  ExitProbe probe;
  updater::start_installer_exit_thread(probe.callback(), 300ms);
  EXPECT_TRUE(probe.codes().empty());
  EXPECT_EQ(probe.wait_for(1), std::vector<int>{0});
}

TEST(DeferredExit, ThreadBodySleepsThenCallsOnce) {
  ExitProbe probe;
  const auto start = std::chrono::steady_clock::now();
  updater::installer_exit_thread(probe.callback(), 50ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  EXPECT_EQ(probe.codes(), std::vector<int>{0});
}

}  // namespace
