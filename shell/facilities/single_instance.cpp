#include "shell/facilities/single_instance.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/folders.h"
#include "platform/os_error.h"
#include "shell/app.h"
#include "shell/main_thread.h"

namespace shell {
namespace {

constexpr size_t kMaxMessage = 256 * 1024;

bool fill_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

// Sends our arguments to the running instance; true when it took them.
bool hand_over(const sockaddr_un& addr) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return false;
  }
  char cwd[4096] = "";
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
  const std::string msg = nlohmann::json{{"args", process_arguments()}, {"cwd", cwd}}.dump() + "\n";
  size_t sent = 0;
  while (sent < msg.size()) {
    ssize_t n = send(fd, msg.data() + sent, msg.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      close(fd);
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  char ack = 0;
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const bool ok = recv(fd, &ack, 1, 0) == 1;
  close(fd);
  return ok;
}

}  // namespace

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

std::expected<std::filesystem::path, std::string> SingleInstance::socket_path(const std::string& identifier) {
  if (auto dir = platform::runtime_dir()) return *dir / (identifier + ".sock");
  // No runtime folder: a folder of our own, refused if someone else made it.
  const std::filesystem::path dir = platform::temp_dir() + fmt::format("{}-{}", identifier, getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), platform::last_os_error_text()));
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    return std::unexpected(fmt::format("{} is not a private folder of this user", dir.string()));
  return dir / "instance.sock";
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::stop(App&) { release(); }

void SingleInstance::release() {
  if (listen_fd_ < 0) return;
  if (source_) g_source_remove(source_);
  source_ = 0;
  close(listen_fd_);
  listen_fd_ = -1;
  // A later instance may have found this socket unanswered and bound a new one in its
  // place: that one is left alone.
  struct stat st{};
  if (lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == bound_dev_ && st.st_ino == bound_ino_)
    unlink(path_.c_str());
}

std::expected<void, std::string> SingleInstance::start(App& app) {
  app_ = &app;
  auto path = socket_path(app.context().config.identifier);
  if (!path) return std::unexpected(path.error());
  path_ = *path;
  sockaddr_un addr{};
  if (!fill_address(path_, addr)) return std::unexpected(fmt::format("socket path too long: {}", path_.string()));

  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(platform::last_os_error_text());
    const mode_t old = umask(0177);  // the socket is created with mode 0600
    const int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int bind_errno = errno;
    umask(old);
    if (bound == 0) {
      chmod(path_.c_str(), 0600);
      if (listen(fd, 8) != 0) {
        const std::string e = platform::last_os_error_text();
        close(fd);
        return std::unexpected(e);
      }
      struct stat st{};
      if (lstat(path_.c_str(), &st) == 0) {
        bound_dev_ = st.st_dev;
        bound_ino_ = st.st_ino;
      }
      listen_fd_ = fd;
      source_ = g_unix_fd_add(fd, G_IO_IN, +[](gint, GIOCondition, gpointer self) -> gboolean {
        static_cast<SingleInstance*>(self)->accept_one();
        return G_SOURCE_CONTINUE;
      }, this);
      return {};
    }
    close(fd);
    if (bind_errno != EADDRINUSE) return std::unexpected(platform::os_error_text(bind_errno));
    if (hand_over(addr)) {
      std::fflush(stdout);
      std::_Exit(0);
    }
    // Nobody answers: a socket left behind by a process that died. Take its place.
    unlink(path_.c_str());
  }
  return std::unexpected(fmt::format("cannot claim {}", path_.string()));
}

void SingleInstance::accept_one() {
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  ucred peer{};
  socklen_t len = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
    close(fd);  // only this user's processes may hand over arguments
    return;
  }
  // Read on a thread of its own so a slow peer never holds the event loop.
  std::thread([this, fd] {
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string data;
    char buf[4096];
    while (data.size() < kMaxMessage) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      data.append(buf, static_cast<size_t>(n));
      if (data.back() == '\n') break;
    }
    auto msg = nlohmann::json::parse(data, nullptr, false);
    std::vector<std::string> args;
    std::string cwd;
    bool ok = msg.is_object();
    if (ok && msg.contains("args") && msg["args"].is_array()) {
      for (auto& a : msg["args"])
        if (a.is_string()) args.push_back(a.get<std::string>());
    }
    if (ok && msg.contains("cwd") && msg["cwd"].is_string()) cwd = msg["cwd"].get<std::string>();
    if (ok) send(fd, "1", 1, MSG_NOSIGNAL);
    close(fd);
    if (!ok) return;
    post_to_main([this, args = std::move(args), cwd = std::move(cwd)] {
      if (callback_) callback_(*app_, args, cwd);
    });
  }).detach();
}

}  // namespace shell
