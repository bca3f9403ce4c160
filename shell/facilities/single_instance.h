#pragma once
// Single instance: the first process holds an exclusive lock on a per-user lock file for
// its whole life and listens on a per-user socket (mode 0600) beside it; a later process
// hands its arguments and working folder to the first one and exits with code 0.
//
// The lock, not the socket, says which process is the instance: a socket file left by a
// process that died is replaced only by the process that holds the lock, so two starts
// can never both bind, and a first instance that is slow to answer (stopped, or its loop
// busy) is never taken for dead.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/facilities/hand_over.h"
#include "shell/facility.h"

namespace shell {

using SecondInstanceCallback =
    std::function<void(App& app, const std::vector<std::string>& args, const std::string& cwd)>;

struct InstanceTimeouts {
  // How long a start keeps trying to either claim the instance or reach the process that
  // holds it (one that has just claimed it may not listen yet, one that is ending may have
  // closed its socket already).
  std::chrono::milliseconds reach{20000};
  // How long connecting and sending may take: a first instance that stopped accepting
  // fills its queue of connections, and a connect to it would wait for ever.
  std::chrono::milliseconds send{5000};
  // How long a second start waits for the instance's answer once its message is sent.
  std::chrono::milliseconds answer{5000};
};

// This process is the instance: it holds the lock and listens on the socket.
struct InstanceClaimed {
  int lock_fd = -1;
  int listen_fd = -1;  // non-blocking
  dev_t socket_dev = 0;
  ino_t socket_ino = 0;
};
// Another process is the instance and has the message; `answered` is false when it did
// not confirm in time (stopped, or busy): it reads the message when it goes on.
struct InstanceHandedOver {
  bool answered = false;
};
using InstanceClaim = std::variant<InstanceClaimed, InstanceHandedOver>;

// Claims the instance at `socket` (its lock file is lock_path(socket)), or hands `message`
// to the process that holds it.
std::expected<InstanceClaim, std::string> claim_instance(const std::filesystem::path& socket,
                                                         const std::string& message,
                                                         const InstanceTimeouts& timeouts = {});

// The lock file that goes with a socket path.
std::filesystem::path lock_path(const std::filesystem::path& socket);

class SingleInstance : public Facility {
 public:
  explicit SingleInstance(SecondInstanceCallback callback) : callback_(std::move(callback)) {}
  ~SingleInstance() override;
  std::string_view name() const override { return "single-instance"; }
  std::expected<void, std::string> start(App& app) override;
  // Closes the socket and removes its file; the lock stays held until the process ends, so
  // a start during the shutdown waits for it rather than running beside it.
  void stop(App& app) override;

  // The socket path for an application identifier, in $XDG_RUNTIME_DIR when usable, else
  // in a private folder under the temporary folder, else (that name taken by another user,
  // or not a private folder) in one under the cache folder.
  static std::expected<std::filesystem::path, std::string> socket_path(const std::string& identifier);

  // At most this many second starts are read at once; further connections wait in the
  // socket's queue until one of them is done.
  static constexpr std::size_t kMaxPeers = 64;
  // A peer that has not sent its whole message by then is dropped.
  static constexpr unsigned kPeerTimeoutMs = 5000;

 private:
  struct Peer {
    int fd = -1;
    unsigned io_source = 0;
    unsigned timeout_source = 0;
    std::string data;
  };
  void watch_listener();
  void accept_pending();
  void read_peer(int fd);
  void drop_peer(int fd);
  void release();
  SecondInstanceCallback callback_;
  App* app_ = nullptr;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned source_ = 0;  // the event loop's watch of listen_fd_, none while kMaxPeers are read
  std::map<int, Peer> peers_;
  std::filesystem::path path_;
  // The socket file this process bound: a file at the path with another identity is not ours.
  dev_t bound_dev_ = 0;
  ino_t bound_ino_ = 0;
};

// The arguments of the running process, program name first.
std::vector<std::string> process_arguments();

}  // namespace shell
