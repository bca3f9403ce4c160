// Replacing a file in one step: the contents and mode it leaves, failures that leave the old
// file and no temporary behind, and writers at the same time that never produce a torn file.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
 protected:
  std::vector<std::string> listing() const { return tmp_.names(); }
  static std::string read(const fs::path& p) { return test_support::read_file(p); }

  test_support::TempDir tmp_{"atomic-file"};
  const fs::path dir_ = tmp_.path();
};

TEST_F(AtomicFile, WritesAndReplacesWithTheModeLessTheUmask) {
  const fs::path file = dir_ / "settings.json";
  ASSERT_TRUE(write_file_atomically(file, "first"));
  EXPECT_EQ(read(file), "first");
  ASSERT_TRUE(write_file_atomically(file, ""));
  EXPECT_EQ(read(file), "");
  ASSERT_TRUE(write_file_atomically(file, std::string("with\0nul", 8)));
  EXPECT_EQ(read(file), std::string("with\0nul", 8));
  EXPECT_EQ(listing(), std::vector<std::string>{"settings.json"});

  const mode_t old = umask(027);
  const bool written = write_file_atomically(dir_ / "entry", "x", 0664).has_value();
  umask(old);
  ASSERT_TRUE(written);
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "entry").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(AtomicFile, FailuresLeaveTheOldFileAndNothingElse) {
  // No folder: nothing is created.
  auto missing = write_file_atomically(dir_ / "no" / "such.json", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);

  // The rename fails (a folder stands at the file's place): the temporary goes.
  fs::create_directories(dir_ / "taken" / "inside");
  auto taken = write_file_atomically(dir_ / "taken", "x");
  ASSERT_FALSE(taken);
  EXPECT_TRUE(taken.error() == EISDIR || taken.error() == ENOTEMPTY || taken.error() == EEXIST) << taken.error();
  EXPECT_EQ(listing(), std::vector<std::string>{"taken"});
  fs::remove_all(dir_ / "taken");

  // Writing fails part way (the file size limit): the old contents stay, the temporary goes.
  const fs::path file = dir_ / "pos.json";
  ASSERT_TRUE(write_file_atomically(file, "old"));
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto too_big = write_file_atomically(file, std::string(std::size_t{64} * 1024, 'n'));
  const int code = too_big ? 0 : too_big.error();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(code, EFBIG);
  EXPECT_EQ(read(file), "old");
  EXPECT_EQ(listing(), std::vector<std::string>{"pos.json"});

  // A folder that cannot be written to (root may write anywhere: then there is nothing to see).
  if (geteuid() != 0) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    auto refused = write_file_atomically(file, "new");
    fs::permissions(dir_, fs::perms::owner_all);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), EACCES);
    EXPECT_EQ(read(file), "old");
    EXPECT_EQ(listing(), std::vector<std::string>{"pos.json"});
  }
}

TEST_F(AtomicFile, WritersAtTheSameTimeNeverTearTheFile) {
  const fs::path file = dir_ / "app-settings.json";
  constexpr int kWriters = 4, kWrites = 25;
  constexpr std::size_t kSize = std::size_t{64} * 1024;
  ASSERT_TRUE(write_file_atomically(file, std::string(kSize, 'a')));

  std::atomic<bool> done{false};
  std::atomic<int> failures{0}, torn{0}, reads{0};
  std::thread reader([&] {
    while (!done) {
      const std::string text = read(file);
      ++reads;
      // Each writer writes its own letter throughout: a mix or a short file is torn.
      if (text.size() != kSize || text.find_first_not_of(text.front()) != std::string::npos) ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      const std::string text(kSize, static_cast<char>('b' + w));
      for (int i = 0; i < kWrites; ++i)
        if (!write_file_atomically(file, text)) ++failures;
    });
  for (auto& t : writers) t.join();
  done = true;
  reader.join();

  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 0);
  EXPECT_EQ(listing(), std::vector<std::string>{"app-settings.json"}) << "a temporary file was left behind";
}

// What a write cut short by its process's end leaves goes at the next start: only this
// file's temporary names, only of ended processes, only regular files.
TEST_F(AtomicFile, AbandonedTemporariesOfEndedWritersGo) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string ended = std::to_string(child);
  const std::string alive = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  const std::vector<std::string> gone = {
      ".app-settings.json." + ended + "-0-0123abcd.tmp",
      ".app-settings.json." + ended + "-17-ffffffff.tmp",
  };
  const std::vector<std::string> kept = {
      "app-settings.json",
      ".app-settings.json." + alive + "-0-0123abcd.tmp",   // its writer still runs
      ".app-settings.json." + self + "-0-0123abcd.tmp",    // this process's own
      ".other.json." + ended + "-0-0123abcd.tmp",          // another file's
      ".app-settings.json." + ended + "-0-0123abc.tmp",    // seven hex digits
      ".app-settings.json." + ended + "-0-0123ABCD.tmp",   // not as it is written
      ".app-settings.json." + ended + "-x-0123abcd.tmp",   // no counter
      ".app-settings.json." + ended + "-0-0123abcd.tmp~",  // another ending
      "app-settings.json." + ended + "-0-0123abcd.tmp",    // not hidden
  };
  for (const auto& name : gone) std::ofstream(dir_ / name) << "part";
  for (const auto& name : kept) std::ofstream(dir_ / name) << "keep";
  const std::string link = ".app-settings.json." + ended + "-1-0123abcd.tmp";
  fs::create_symlink(dir_ / "app-settings.json", dir_ / link);
  const std::string folder = ".app-settings.json." + ended + "-2-0123abcd.tmp";
  fs::create_directory(dir_ / folder);

  EXPECT_EQ(remove_abandoned_temporaries(dir_ / "app-settings.json"), gone.size());
  for (const auto& name : gone) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  for (const auto& name : kept) EXPECT_EQ(read(dir_ / name), "keep") << name;
  EXPECT_TRUE(fs::is_symlink(dir_ / link));
  EXPECT_TRUE(fs::is_directory(dir_ / folder));
  EXPECT_EQ(remove_abandoned_temporaries(dir_ / "no such folder" / "x.json"), 0u);
}

}  // namespace
}  // namespace platform
