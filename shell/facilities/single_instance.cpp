/*
 * Makes one process per user the instance of the program and lets later starts hand their
 * arguments and working folder to it. claim_instance tries a non-blocking exclusive flock on the
 * lock file beside the socket. The process that gets it removes any old socket file, binds a new
 * one and listens. A process that does not get it connects, sends its message, half-closes and
 * waits for a one-byte answer. SingleInstance::start runs that claim and exits a start that handed
 * over with code 0; otherwise it keeps both descriptors and serves same-user peers on the GLib
 * event loop, answering and passing each complete message to the callback.
 */
#include "shell/facilities/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/folders.h"
#include "platform/os_error.h"
#include "shell/app.h"
#include "shell/owned.h"

namespace shell {
namespace {

// Upper bound on one handed-over message: 256 × 1024 = 262144 bytes; read_peer drops a peer whose
// data grows past it.
constexpr size_t kMaxMessage = size_t{256} * 1024;

// Fails when the path plus its terminating NUL would not fit sun_path, since the copy below
// includes the NUL; zeroing first leaves the rest of the address empty.
bool fill_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

timeval to_timeval(std::chrono::milliseconds ms) {
  // Clamped to at least 1 ms because a zero timeval means no timeout at all for SO_SNDTIMEO and
  // SO_RCVTIMEO. Example: 1500 ms gives 1 s and 500000 µs; 0 ms gives 0 s and 1000 µs.
  const auto count = std::max<std::chrono::milliseconds::rep>(ms.count(), 1);
  return timeval{static_cast<time_t>(count / 1000), static_cast<suseconds_t>((count % 1000) * 1000)};
}

// Answered and Unanswered both mean the whole message was sent; NotListening makes claim_instance
// retry from the lock, Stuck makes it give up.
enum class Reach { Answered, Unanswered, NotListening, Stuck };

// Sends the message to the process listening at `addr`.
Reach hand_over(const sockaddr_un& addr, const std::string& msg, const InstanceTimeouts& timeouts, int& error) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return Reach::Stuck;
  }
  // Bounds the connect too: a listener whose queue is full makes connect wait.
  const timeval send_tv = to_timeval(timeouts.send);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_tv, sizeof send_tv);
  int rc;
  // Retried on EINTR. The send timeout also ends a connect that waits on a full listen queue,
  // reported as EAGAIN, EWOULDBLOCK or ETIMEDOUT and mapped to Stuck; any other failure, such as
  // no socket file or no listener, is NotListening.
  do rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    error = errno;
    close(fd);
    return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT ? Reach::Stuck : Reach::NotListening;
  }
  size_t sent = 0;
  while (sent < msg.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE; partial sends loop
    // until the whole message is out, and a zero return is treated as EPIPE.
    ssize_t n = send(fd, msg.data() + sent, msg.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EPIPE;
      close(fd);
      // The listener closed on us: it is ending, or it was a socket nobody serves.
      return error == EAGAIN || error == EWOULDBLOCK ? Reach::Stuck : Reach::NotListening;
    }
    sent += static_cast<size_t>(n);
  }
  // Half-closing marks the end of the message: the listener's read_peer takes a zero-byte read as
  // completion.
  shutdown(fd, SHUT_WR);
  const timeval answer_tv = to_timeval(timeouts.answer);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &answer_tv, sizeof answer_tv);
  char ack = 0;
  ssize_t n;
  do n = recv(fd, &ack, 1, 0);
  while (n < 0 && errno == EINTR);
  close(fd);
  // Only a one-byte reply counts as Answered; a timeout, close or error after a complete send is
  // Unanswered, because the message was delivered and may still be read.
  return n == 1 ? Reach::Answered : Reach::Unanswered;
}

// Binds and listens at the socket path; the caller holds the lock.
std::expected<InstanceClaimed, std::string> listen_at(const std::filesystem::path& path, const sockaddr_un& addr) {
  // Holding the lock, whatever socket file is there was left by a process that died.
  if (unlink(path.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(
        fmt::format("cannot remove the old socket {}: {}", path.string(), platform::last_os_error_text()));
  // Non-blocking so accept_pending can drain the queue until accept fails without stalling the
  // event loop.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(platform::last_os_error_text());
  const mode_t old = umask(0177);  // the socket is created with mode 0600
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  // Saved at once so the error reported is bind's, not one left by a later call.
  const int bind_errno = errno;
  umask(old);
  // Backlog of 16; once it is full, further starts wait in connect until their send timeout ends
  // it.
  if (bound != 0 || listen(fd, 16) != 0) {
    const std::string e = platform::os_error_text(bound != 0 ? bind_errno : errno);
    close(fd);
    return std::unexpected(fmt::format("cannot listen at {}: {}", path.string(), e));
  }
  chmod(path.c_str(), 0600);
  InstanceClaimed claimed;
  claimed.listen_fd = fd;
  struct stat st {};
  // The device and inode of the new socket file let release unlink only this file and not one a
  // later instance bound at the same path; if lstat fails both stay 0.
  if (lstat(path.c_str(), &st) == 0) {
    claimed.socket_dev = st.st_dev;
    claimed.socket_ino = st.st_ino;
  }
  return claimed;
}

// `dir` as a folder only this user can use: made with mode 0700, or already there as a
// directory (not a link to one) of this user that no one else may enter.
std::expected<std::filesystem::path, std::string> private_folder(const std::filesystem::path& dir) {
  // EEXIST is accepted; lstat below then decides whether the existing entry is usable, and as
  // lstat does not follow links a symlink fails the folder check.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), platform::last_os_error_text()));
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0)
    return std::unexpected(fmt::format("cannot read {}: {}", dir.string(), platform::last_os_error_text()));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(fmt::format("{} is not a folder", dir.string()));
  if (st.st_uid != getuid())
    return std::unexpected(fmt::format("{} belongs to another user (uid {})", dir.string(), st.st_uid));
  // Any group or other permission bit fails: mode 0750 gives 0750 & 077 = 050.
  if ((st.st_mode & 077) != 0)
    return std::unexpected(fmt::format("{} is open to other users (mode {:o})", dir.string(), st.st_mode & 0777));
  return dir;
}

}  // namespace

std::filesystem::path lock_path(const std::filesystem::path& socket) {
  // Example: /run/user/1000/app.sock gives /run/user/1000/app.lock.
  return std::filesystem::path(socket).replace_extension(".lock");
}

std::expected<InstanceClaim, std::string> claim_instance(const std::filesystem::path& socket,
                                                         const std::string& message, const InstanceTimeouts& timeouts) {
  sockaddr_un addr{};
  if (!fill_address(socket, addr)) return std::unexpected(fmt::format("socket path too long: {}", socket.string()));
  const std::filesystem::path lock = lock_path(socket);
  // O_NOFOLLOW refuses a symlink at the lock path and O_NONBLOCK keeps open from waiting on a
  // special file; the fstat check then accepts only a regular file owned by this user.
  const int lock_fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (lock_fd < 0)
    return std::unexpected(fmt::format("cannot open {}: {}", lock.string(), platform::last_os_error_text()));
  struct stat st {};
  if (fstat(lock_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    close(lock_fd);
    return std::unexpected(fmt::format("{} is not a file of this user", lock.string()));
  }
  // A single deadline covers every retry; only the NotListening case loops, every 20 ms, until it
  // passes.
  const auto deadline = std::chrono::steady_clock::now() + timeouts.reach;
  for (;;) {
    // Success makes this process the instance; the descriptor must then stay open for the
    // process's life, because closing it releases the lock.
    if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      auto claimed = listen_at(socket, addr);
      if (!claimed) {
        close(lock_fd);
        return std::unexpected(claimed.error());
      }
      claimed->lock_fd = lock_fd;
      return *claimed;
    }
    // EWOULDBLOCK means another process holds the lock; EINTR takes the same path, and a
    // NotListening result brings the loop back to the lock.
    if (errno != EWOULDBLOCK && errno != EINTR) {
      const std::string e = platform::last_os_error_text();
      close(lock_fd);
      return std::unexpected(fmt::format("cannot lock {}: {}", lock.string(), e));
    }
    // A live process holds the instance.
    int error = 0;
    const Reach reach = hand_over(addr, message, timeouts, error);
    // Either way the holder has the whole message, so this start is done.
    if (reach == Reach::Answered || reach == Reach::Unanswered) {
      close(lock_fd);
      return InstanceHandedOver{reach == Reach::Answered};
    }
    // Stuck means the holder's queue is full or no socket could be made, so waiting longer is not
    // tried.
    if (reach == Reach::Stuck) {
      close(lock_fd);
      return std::unexpected(fmt::format("the running instance takes no connection at {}: {}", socket.string(),
                                         platform::os_error_text(error)));
    }
    // It has just claimed the instance and does not listen yet, or it is ending and has
    // closed its socket: try again, the lock first.
    if (std::chrono::steady_clock::now() >= deadline) {
      close(lock_fd);
      return std::unexpected(fmt::format("the running instance does not listen at {}: {}", socket.string(),
                                         platform::os_error_text(error)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// /proc/self/cmdline stores each argument followed by a NUL, so splitting on NUL gives them in
// order; an empty argument becomes an empty string.
std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

std::expected<std::filesystem::path, std::string> SingleInstance::socket_path(const std::string& identifier) {
  // Example: identifier app with runtime folder /run/user/1000 gives /run/user/1000/app.sock.
  if (auto dir = platform::runtime_dir()) return *dir / (identifier + ".sock");
  // No runtime folder: a folder of our own in the temporary folder. In a shared one any
  // local user can make that name first, so a name taken by someone else sends us to a
  // folder under our own cache folder, which no other user can take.
  const std::filesystem::path shared = platform::temp_dir() + fmt::format("{}-{}", identifier, getuid());
  auto in_shared = private_folder(shared);
  if (in_shared) return *in_shared / "instance.sock";
  const std::filesystem::path own = platform::cache_dir() / identifier / "instance";
  std::error_code ec;
  // Only the parents are made here, errors ignored; private_folder makes the last part itself with
  // mode 0700 and reports any failure.
  std::filesystem::create_directories(own.parent_path(), ec);
  auto in_own = private_folder(own);
  if (!in_own)
    return std::unexpected(fmt::format(
        "no private folder for the single-instance socket: {}; {}. Set XDG_RUNTIME_DIR to a folder of your own "
        "with mode 0700.",
        in_shared.error(), in_own.error()));
  std::fputs(fmt::format("{}; the single-instance socket is in {} instead.\n", in_shared.error(), own.string()).c_str(),
             stderr);
  return *in_own / "instance.sock";
}

// The lock descriptor is closed only here, after release, so the lock outlasts stop.
SingleInstance::~SingleInstance() {
  release();
  if (lock_fd_ >= 0) close(lock_fd_);
}

void SingleInstance::stop(App&) { release(); }

void SingleInstance::release() {
  while (!peers_.empty()) drop_peer(peers_.begin()->first);
  if (listen_fd_ < 0) return;
  if (source_) g_source_remove(source_);
  source_ = 0;
  close(listen_fd_);
  listen_fd_ = -1;
  struct stat st {};
  // Unlinks only a socket with the device and inode recorded at bind, so a file that a newer
  // instance created at the path stays.
  if (lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == bound_dev_ && st.st_ino == bound_ino_)
    unlink(path_.c_str());
}

std::expected<void, std::string> SingleInstance::start(App& app) {
  app_ = &app;
  auto path = socket_path(app.context().config.identifier);
  if (!path) return std::unexpected(path.error());
  path_ = *path;
  char cwd[4096] = "";
  // A working folder that getcwd cannot give is sent as an empty string.
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
  auto claim = claim_instance(path_, hand_over_message(process_arguments(), cwd));
  if (!claim) return std::unexpected(claim.error());
  // _Exit ends the process at once with code 0, skipping static destructors and atexit handlers,
  // so stdio is flushed by hand first.
  if (auto* handed = std::get_if<InstanceHandedOver>(&*claim)) {
    if (!handed->answered)
      std::fputs("The running instance has not answered yet; it gets the arguments when it goes on.\n", stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
  }
  const auto& claimed = std::get<InstanceClaimed>(*claim);
  // From here this object owns both descriptors; release and the destructor close them.
  lock_fd_ = claimed.lock_fd;
  listen_fd_ = claimed.listen_fd;
  bound_dev_ = claimed.socket_dev;
  bound_ino_ = claimed.socket_ino;
  watch_listener();
  return {};
}

void SingleInstance::watch_listener() {
  // Does nothing while a watch exists or no socket is open, so drop_peer can call it after every
  // peer.
  if (source_ || listen_fd_ < 0) return;
  source_ = g_unix_fd_add(
      listen_fd_, G_IO_IN,
      +[](gint, GIOCondition, gpointer data) -> gboolean {
        auto* self = static_cast<SingleInstance*>(data);
        self->accept_pending();
        if (self->peers_.size() < kMaxPeers) return G_SOURCE_CONTINUE;
        // Full: the next connections wait in the socket's queue until a peer is done.
        self->source_ = 0;
        return G_SOURCE_REMOVE;
      },
      this);
}

void SingleInstance::accept_pending() {
  // Stops when accept fails, which on the non-blocking socket includes an empty queue, or when
  // kMaxPeers peers are held.
  while (peers_.size() < kMaxPeers) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred peer{};
    socklen_t len = sizeof peer;
    // SO_PEERCRED gives the uid of the connecting process; a peer of another user is closed at
    // once without an answer.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
      close(fd);  // only this user's processes may hand over arguments
      continue;
    }
    // Peers are keyed by descriptor; an open descriptor is never handed out again, so the key
    // stays unique while the peer lives.
    Peer& p = peers_[fd];
    p.fd = fd;
    // Read on the event loop as the data comes: neither a slow peer nor many of them hold it.
    p.io_source = g_unix_fd_add(
        fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        +[](gint fd, GIOCondition, gpointer data) -> gboolean {
          static_cast<SingleInstance*>(data)->read_peer(fd);
          // Always continues: the watch ends only through drop_peer, which removes it by id.
          return G_SOURCE_CONTINUE;
        },
        this);
    struct Timeout {
      SingleInstance* self;
      // The descriptor lets the timeout find its peer, which may already be gone.
      int fd;
    };
    p.timeout_source = timeout_owned(
        G_PRIORITY_DEFAULT, kPeerTimeoutMs,
        +[](gpointer data) -> gboolean {
          auto* t = static_cast<Timeout*>(data);
          // The firing source ends by returning G_SOURCE_REMOVE, so its id is cleared first to
          // keep drop_peer from removing it a second time.
          if (auto it = t->self->peers_.find(t->fd); it != t->self->peers_.end()) it->second.timeout_source = 0;
          t->self->drop_peer(t->fd);
          return G_SOURCE_REMOVE;
        },
        Timeout{this, fd});
  }
}

void SingleInstance::read_peer(int fd) {
  // Reads all data available now and returns on EAGAIN to wait for the next wake-up; Peer::data
  // keeps accumulating across calls.
  auto it = peers_.find(fd);
  if (it == peers_.end()) return;
  std::string& data = it->second.data;
  bool complete = false;
  char buf[4096];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      complete = n == 0;  // the end of the message; an error drops it
      if (!complete) {
        drop_peer(fd);
        return;
      }
      break;
    }
    data.append(buf, static_cast<size_t>(n));
    if (data.size() > kMaxMessage) {
      drop_peer(fd);
      return;
    }
    // A read that ends in a newline completes the message even before the peer half-closes;
    // otherwise chunks keep accumulating until one ends in a newline or the peer closes.
    if (data.back() == '\n') {
      complete = true;
      break;
    }
  }
  if (!complete) return;
  auto message = read_hand_over(data);
  // The answer goes only for a message read_hand_over accepts, without blocking, so a full peer
  // buffer cannot stall the loop; a rejected message is just closed.
  if (message) send(fd, "1", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  drop_peer(fd);
  // The callback runs after the peer is dropped, so it may release or stop this object without
  // leaving this peer behind.
  if (message && callback_) callback_(*app_, message->args, message->cwd);
}

void SingleInstance::drop_peer(int fd) {
  auto it = peers_.find(fd);
  // An unknown fd does nothing, so a peer dropped twice is closed only once.
  if (it == peers_.end()) return;
  if (it->second.io_source) g_source_remove(it->second.io_source);
  if (it->second.timeout_source) g_source_remove(it->second.timeout_source);
  close(fd);
  peers_.erase(it);
  // A slot is free again, so the listener watch that was removed when kMaxPeers peers were held is
  // added back.
  watch_listener();
}

}  // namespace shell
