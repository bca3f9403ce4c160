// The single-instance claim: the message a second start sends (any bytes as arguments), and
// which start becomes the instance when several start at once over a socket left by a
// process that died, when the first instance does not answer, and when it has gone; and the
// folder the socket goes in when there is no runtime folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/facilities/single_instance.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using shell::InstanceClaimed;
using shell::InstanceHandedOver;

// Quick timeouts: nothing in these tests answers a hand-over.
const shell::InstanceTimeouts kQuick{.reach = 10000ms, .send = 1000ms, .answer = 200ms};

sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

// A socket file as a process that died leaves it: bound, then closed, never removed.
void leave_stale_socket(const std::filesystem::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un addr = address_of(path);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
}

ino_t inode_of(const std::filesystem::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void release(const InstanceClaimed& c) {
  close(c.listen_fd);
  close(c.lock_fd);
}

TEST(HandOverMessage, AnyArgumentReachesTheInstanceInItsLossyForm) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> received;
  };
  const std::string fffd = "\xEF\xBF\xBD";  // U+FFFD, the replacement character
  const std::vector<Case> cases = {
      {{"ombravista", "two words", "quote \" and \\"}, {"ombravista", "two words", "quote \" and \\"}},
      {{"ombravista", "\xff"}, {"ombravista", fffd}},
      {{"ombravista", "caf\xe9.txt", "ok-\xc3\xa9"}, {"ombravista", "caf" + fffd + ".txt", "ok-\xc3\xa9"}},
      {{"ombravista", "\xc3"}, {"ombravista", fffd}},  // cut in the middle of a character
      {{"ombravista", ""}, {"ombravista", ""}},
  };
  for (const auto& c : cases) {
    std::string message;
    ASSERT_NO_THROW(message = shell::hand_over_message(c.args, "/home/\xfe"));
    ASSERT_TRUE(message.ends_with("\n"));
    const auto read = shell::read_hand_over(message);
    ASSERT_TRUE(read) << message;
    EXPECT_EQ(read->args, c.received) << message;
    EXPECT_EQ(read->cwd, "/home/" + fffd);
  }
}

TEST(HandOverMessage, WhatIsNotAMessageIsRefusedAndOddPartsAreLeftOut) {
  // Nested far deeper than a message ever is: refused whole, not built level by level.
  const std::string deep =
      R"({"args": ["a", )" + std::string(100000, '[') + std::string(100000, ']') + R"(], "cwd": "/"})";
  const std::vector<std::string> refused = {
      "", "garbage", "[1, 2]", "\"args\"", "{\"args\": [\"a\"", deep,
      // Strings that are not UTF-8 (a start writes them in their lossy form, so a message
      // holding them was not written by one).
      "{\"args\": [\"caf\xe9\"], \"cwd\": \"/\"}\n", "{\"args\": [\"a\"], \"cwd\": \"/home/\xc3\"}\n",
      "{\"args\": [\"\xed\xa0\x80\"], \"cwd\": \"/\"}\n",  // a surrogate written as UTF-8
  };
  for (const auto& text : refused) {
    std::optional<shell::HandOver> read;
    ASSERT_NO_THROW(read = shell::read_hand_over(text)) << text.substr(0, 60);
    EXPECT_FALSE(read) << text.substr(0, 60);
  }
  const auto odd = shell::read_hand_over(R"({"args": ["a", 3, null, [["c"]], "b"], "cwd": 7})");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->args, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(odd->cwd, "");
}

TEST(InstanceClaim, SixStartsAtOnceOverAStaleSocketMakeExactlyOneInstance) {
  for (int round = 0; round < 10; ++round) {
    test_support::TempDir dir;
    const auto path = dir / "app.sock";
    leave_stale_socket(path);
    constexpr int kStarts = 6;
    std::vector<std::expected<shell::InstanceClaim, std::string>> results(kStarts, std::unexpected("not run"));
    std::latch go(kStarts);
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i)
      starts.emplace_back([&, i] {
        go.arrive_and_wait();
        results[i] = shell::claim_instance(path, shell::hand_over_message({"start", std::to_string(i)}, "/"), kQuick);
      });
    for (auto& t : starts) t.join();
    int claimed = 0, handed = 0;
    const InstanceClaimed* winner = nullptr;
    for (const auto& r : results) {
      ASSERT_TRUE(r) << r.error();
      if (auto* c = std::get_if<InstanceClaimed>(&*r)) {
        ++claimed;
        winner = c;
      } else {
        ++handed;
      }
    }
    ASSERT_EQ(claimed, 1) << "round " << round;
    EXPECT_EQ(handed, kStarts - 1);
    // The socket at the path is the winner's: no other start removed it after it was bound.
    EXPECT_EQ(inode_of(path), winner->socket_ino) << "round " << round;
    release(*winner);
  }
}

TEST(InstanceClaim, AFirstInstanceThatDoesNotAnswerIsNotReplaced) {
  test_support::TempDir dir;
  const auto path = dir / "app.sock";
  auto first = shell::claim_instance(path, "", kQuick);
  ASSERT_TRUE(first) << first.error();
  const auto& claimed = std::get<InstanceClaimed>(*first);

  // Never accepting, as a stopped process: the message waits in its queue.
  auto second = shell::claim_instance(path, shell::hand_over_message({"second"}, "/"), kQuick);
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(std::holds_alternative<InstanceHandedOver>(*second));
  EXPECT_FALSE(std::get<InstanceHandedOver>(*second).answered);
  EXPECT_EQ(inode_of(path), claimed.socket_ino);

  // The queue full: a start gives up with an error after its time, still without taking over.
  std::vector<int> idle;
  for (int i = 0; i < 1000; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const sockaddr_un addr = address_of(path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      break;
    }
    idle.push_back(fd);
  }
  const auto began = std::chrono::steady_clock::now();
  auto third = shell::claim_instance(path, shell::hand_over_message({"third"}, "/"), kQuick);
  EXPECT_FALSE(third) << "a start took over a live instance";
  EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
  EXPECT_EQ(inode_of(path), claimed.socket_ino);
  for (int fd : idle) close(fd);
  release(claimed);
}

TEST(InstanceClaim, TheNextStartTakesOverOnceTheInstanceHasGone) {
  test_support::TempDir dir;
  const auto path = dir / "app.sock";
  auto first = shell::claim_instance(path, "", kQuick);
  ASSERT_TRUE(first) << first.error();
  const ino_t first_socket = std::get<InstanceClaimed>(*first).socket_ino;
  release(std::get<InstanceClaimed>(*first));  // dies without removing its socket
  ASSERT_EQ(inode_of(path), first_socket);

  auto next = shell::claim_instance(path, "", kQuick);
  ASSERT_TRUE(next) << next.error();
  ASSERT_TRUE(std::holds_alternative<InstanceClaimed>(*next));
  const auto& claimed = std::get<InstanceClaimed>(*next);
  EXPECT_EQ(inode_of(path), claimed.socket_ino);
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  release(claimed);
}

TEST(InstanceClaim, ALockFileThatIsNotThisUsersFileIsRefused) {
  test_support::TempDir dir;
  const auto path = dir / "app.sock";
  std::filesystem::create_symlink(dir / "elsewhere", shell::lock_path(path));
  auto claim = shell::claim_instance(path, "", kQuick);
  EXPECT_FALSE(claim);
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

// Sets (or with nullptr unsets) an environment variable for one test, restoring it after.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(InstanceFolder, WithoutARuntimeFolderANameTakenInTheSharedTemporaryFolderIsNeverUsed) {
  const std::string id = "com.example.instance-test";
  struct Case {
    const char* what;
    // Plants something at the shared folder's name; empty: nothing planted.
    std::function<void(const std::filesystem::path& shared, const std::filesystem::path& elsewhere)> plant;
  };
  std::vector<Case> cases = {
      {"nothing there", {}},
      {"a link to a private folder of ours",
       [](const auto& shared, const auto& elsewhere) { std::filesystem::create_symlink(elsewhere, shared); }},
      {"a file", [](const auto& shared, const auto&) { std::ofstream(shared) << "x"; }},
      {"our folder, open to everyone",
       [](const auto& shared, const auto&) {
         ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
         ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
       }},
  };
  // Another user's folder can only be planted with the right to give files away.
  if (geteuid() == 0)
    cases.push_back({"another user's private folder", [](const auto& shared, const auto&) {
                       ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
                       ASSERT_EQ(chown(shared.c_str(), 54321, 54321), 0);
                     }});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir tmp, cache;
    ASSERT_EQ(chmod(tmp.path().c_str(), 01777), 0);  // shared and sticky, as /tmp
    const EnvVar runtime("XDG_RUNTIME_DIR", nullptr), tmpdir("TMPDIR", tmp.path().c_str()),
        cache_home("XDG_CACHE_HOME", cache.path().c_str());
    const auto shared = tmp / (id + "-" + std::to_string(getuid()));
    const auto elsewhere = tmp / "elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    if (c.plant) c.plant(shared, elsewhere);
    const mode_t planted = mode_of(shared);

    auto path = shell::SingleInstance::socket_path(id);
    ASSERT_TRUE(path) << path.error();
    const auto folder = c.plant ? cache / id / "instance" : shared;
    EXPECT_EQ(*path, folder / "instance.sock");
    EXPECT_TRUE(S_ISDIR(mode_of(folder)));
    EXPECT_EQ(mode_of(folder) & 0777, 0700u);
    EXPECT_EQ(mode_of(shared), c.plant ? planted : mode_of(folder));  // what was planted is left as it was
    EXPECT_TRUE(tmp.names(elsewhere).empty());                        // nothing went through the link

    // The program starts there, and a second start there finds it.
    auto first = shell::claim_instance(*path, "", kQuick);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(std::holds_alternative<InstanceClaimed>(*first));
    auto second = shell::claim_instance(*path, shell::hand_over_message({"second"}, "/"), kQuick);
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(std::holds_alternative<InstanceHandedOver>(*second));
    release(std::get<InstanceClaimed>(*first));
  }
}

TEST(InstanceFolder, WhenNoPrivateFolderCanBeHadTheErrorSaysWhatToDo) {
  const std::string id = "com.example.instance-test";
  test_support::TempDir tmp, cache;
  const EnvVar runtime("XDG_RUNTIME_DIR", nullptr), tmpdir("TMPDIR", tmp.path().c_str()),
      cache_home("XDG_CACHE_HOME", cache.path().c_str());
  std::ofstream(tmp / (id + "-" + std::to_string(getuid()))) << "x";
  std::filesystem::create_directories(cache / id);
  std::filesystem::create_symlink(tmp.path(), cache / id / "instance");
  auto path = shell::SingleInstance::socket_path(id);
  ASSERT_FALSE(path);
  EXPECT_NE(path.error().find("is not a folder"), std::string::npos) << path.error();
  EXPECT_NE(path.error().find("Set XDG_RUNTIME_DIR to a folder of your own with mode 0700."), std::string::npos)
      << path.error();
}

}  // namespace
