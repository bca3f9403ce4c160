#include "platform/process.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ProgramLookup;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t != nullptr && t[0] == '/' ? t : "/tmp") + "/ombra process XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A script that writes each of its arguments on a line of `out`, then "END".
  std::string recorder(const std::string& name, const std::string& out) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out
                        << ".tmp'\nprintf 'END\\n' >> '" << out << ".tmp'\nmv '" << out << ".tmp' '" << out << "'\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // The text a started program wrote to `path`, once the file exists.
  static std::optional<std::string> wait_for_file(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (fs::exists(path)) return read_file(path);
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  std::string dir_;
};

TEST_F(ProcessTest, EveryArgumentArrivesIntact) {
  const std::string out = dir_ + "/args.txt";
  const std::string prog = recorder("record args", out);
  const std::vector<std::string> args = {"plain",   "two words", "",           "$(touch " + dir_ + "/pwned)",
                                         "a;b|c&d", "'single'",  "\"double\"", "back\\slash",
                                         "*",       "-x",        "tab\there"};
  const auto pid = platform::start_program(prog, args, ProgramLookup::exact_path);
  ASSERT_TRUE(pid.has_value()) << pid.error();
  const auto text = wait_for_file(out);
  ASSERT_TRUE(text.has_value());
  std::string expected;
  for (const auto& a : args) expected += a + "\n";
  EXPECT_EQ(*text, expected + "END\n");
  EXPECT_FALSE(fs::exists(dir_ + "/pwned"));
}

TEST_F(ProcessTest, StartErrorsCarryTheSystemText) {
  auto r = platform::start_program(dir_ + "/does not exist", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");

  r = platform::start_program("ombra-no-such-program-anywhere", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");

  const std::string not_exec = dir_ + "/plain file";
  std::ofstream(not_exec) << "#!/bin/sh\n";
  ::chmod(not_exec.c_str(), 0644);
  r = platform::start_program(not_exec, {}, ProgramLookup::exact_path);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Permission denied (os error 13)");

  auto status = platform::run_program(dir_ + "/does not exist", {});
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error(), "No such file or directory (os error 2)");
}

TEST_F(ProcessTest, ExactPathNeverSearchesPath) {
  // "sh" exists on $PATH, but not in the working folder.
  const auto cwd = fs::current_path();
  fs::current_path(dir_);
  const auto exact = platform::run_program("sh", {"-c", "exit 0"}, ProgramLookup::exact_path);
  const auto searched = platform::run_program("sh", {"-c", "exit 0"}, ProgramLookup::search_path);
  fs::current_path(cwd);
  ASSERT_FALSE(exact.has_value());
  EXPECT_EQ(exact.error(), "No such file or directory (os error 2)");
  ASSERT_TRUE(searched.has_value()) << searched.error();
  EXPECT_EQ(*searched, 0);
}

TEST_F(ProcessTest, StartedProgramIsReapedWhenItEnds) {
  const auto pid = platform::start_program("true", {});
  ASSERT_TRUE(pid.has_value()) << pid.error();
  // A zombie would keep its /proc entry; a reaped process loses it.
  const std::string proc = "/proc/" + std::to_string(*pid);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (fs::exists(proc) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fs::exists(proc)) << read_file(proc + "/stat");
  // Nobody else had to wait for it.
  EXPECT_EQ(::waitpid(*pid, nullptr, WNOHANG), -1);
}

TEST_F(ProcessTest, OtherChildrenAreLeftToTheirOwner) {
  // A child started elsewhere in the program is not reaped behind its owner's back.
  const pid_t own = ::fork();
  if (own == 0) ::_exit(7);
  ASSERT_GT(own, 0);
  // Once it has ended (a zombie that nobody has waited for yet)...
  const auto state = [](pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
  };
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (state(own) != 'Z' && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(state(own), 'Z');
  // ...a program started and reaped after that: a reaper that took any child it found would
  // have found this one too.
  const auto started = platform::start_program("true", {});
  ASSERT_TRUE(started.has_value());
  const std::string proc = "/proc/" + std::to_string(*started);
  deadline = std::chrono::steady_clock::now() + 10s;
  while (fs::exists(proc) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fs::exists(proc));
  int status = 0;
  ASSERT_EQ(::waitpid(own, &status, 0), own);
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(ProcessTest, StartsWithCleanSignalState) {
  // Block a signal in this thread and ignore SIGPIPE, as servers and GUI code do.
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &block, &old_mask);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_pipe {};
  sigaction(SIGPIPE, &ignore, &old_pipe);

  const std::string out = dir_ + "/status.txt";
  const auto pid = platform::start_program("sh", {"-c", "grep -E '^Sig(Blk|Ign)' /proc/self/status > '" + out +
                                                            ".tmp' && mv '" + out + ".tmp' '" + out + "'"});

  sigaction(SIGPIPE, &old_pipe, nullptr);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ASSERT_TRUE(pid.has_value()) << pid.error();
  const auto text = wait_for_file(out);
  ASSERT_TRUE(text.has_value());
  // The masks in hexadecimal, bit n-1 for signal n. Only the standard signals count:
  // glibc keeps its own real-time signals 32 and 33 to itself.
  auto mask_of = [&](const std::string& field) {
    const auto at = text->find(field + ":\t");
    EXPECT_NE(at, std::string::npos) << *text;
    return at == std::string::npos ? ~0ull : std::stoull(text->substr(at + field.size() + 2, 16), nullptr, 16);
  };
  constexpr unsigned long long standard = (1ull << 31) - 1;
  EXPECT_EQ(mask_of("SigBlk") & standard, 0u) << *text;
  EXPECT_EQ(mask_of("SigIgn") & standard, 0u) << *text;
}

TEST_F(ProcessTest, InheritsEnvironmentAndWorkingFolder) {
  ::setenv("OMBRA_PROCESS_TEST", "inherited value", 1);
  const auto cwd = fs::current_path();
  fs::current_path(dir_);
  const auto pid = platform::start_program(
      "sh", {"-c", "printf '%s|%s' \"$OMBRA_PROCESS_TEST\" \"$PWD\" > out.tmp && mv out.tmp out.txt"});
  fs::current_path(cwd);
  ::unsetenv("OMBRA_PROCESS_TEST");
  ASSERT_TRUE(pid.has_value());
  const auto text = wait_for_file(dir_ + "/out.txt");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "inherited value|" + dir_);
}

TEST_F(ProcessTest, WithheldVariablesStayOutOfStartedPrograms) {
  // Only the exact name is withheld: longer and shorter names that share its start pass.
  platform::withhold_from_started_programs("OMBRA_WITHHELD");
  ::setenv("OMBRA_WITHHELD", "secret", 1);
  ::setenv("OMBRA_WITHHELD_NOT", "longer", 1);
  ::setenv("OMBRA_WITHHEL", "shorter", 1);
  // Both ways of naming the program: looked up on $PATH, and started by its exact path.
  const std::string script = dir_ + "/print env";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s|%s' \"${OMBRA_WITHHELD-unset}\" \"$OMBRA_WITHHELD_NOT\" "
                           "\"$OMBRA_WITHHEL\" > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n";
  ::chmod(script.c_str(), 0755);
  const struct {
    const char* name;
    platform::ProgramLookup lookup;
  } ways[] = {{"path", platform::ProgramLookup::search_path}, {"exact", platform::ProgramLookup::exact_path}};
  std::vector<std::optional<std::string>> texts;
  for (const auto& way : ways) {
    const std::string out = dir_ + "/env-" + way.name + ".txt";
    const auto pid = way.lookup == platform::ProgramLookup::search_path
                         ? platform::start_program("sh", {script, out}, way.lookup)
                         : platform::start_program(script, {out}, way.lookup);
    ASSERT_TRUE(pid.has_value()) << way.name;
    texts.push_back(wait_for_file(out));
  }
  // Still set in this process.
  EXPECT_STREQ(std::getenv("OMBRA_WITHHELD"), "secret");
  for (const char* name : {"OMBRA_WITHHELD", "OMBRA_WITHHELD_NOT", "OMBRA_WITHHEL"}) ::unsetenv(name);
  for (const auto& text : texts) {
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "unset|longer|shorter");
  }
}

TEST_F(ProcessTest, RunProgramWaitsAndDiscardsOutput) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const auto status = platform::run_program("sh", {"-c", "echo out; echo err >&2; exit 3"});
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(*status, 3);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");

  const auto killed = platform::run_program("sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(killed.has_value());
  EXPECT_EQ(*killed, 128 + SIGKILL);
}

TEST_F(ProcessTest, MakeExecutable) {
  const std::string path = dir_ + "/tool with blanks";
  std::ofstream(path) << "#!/bin/sh\nexit 0\n";
  ::chmod(path.c_str(), 0644);
  platform::make_executable(path);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // "+x" sets the execute bits the umask lets through.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0111, 0111 & ~mask);
  // A missing file is no error of its own: chmod's outcome is ignored.
  platform::make_executable(dir_ + "/missing");
}

}  // namespace
