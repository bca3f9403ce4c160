#pragma once
// Single instance: the first process listens on a per-user socket (mode 0600); a later
// process hands its arguments and working folder to the first one and exits with code 0.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/facility.h"

namespace shell {

using SecondInstanceCallback =
    std::function<void(App& app, const std::vector<std::string>& args, const std::string& cwd)>;

class SingleInstance : public Facility {
 public:
  explicit SingleInstance(SecondInstanceCallback callback) : callback_(std::move(callback)) {}
  ~SingleInstance() override;
  std::string_view name() const override { return "single-instance"; }
  std::expected<void, std::string> start(App& app) override;
  // Closes the socket and removes its file, unless another process has taken the path since.
  void stop(App& app) override;

  // The socket path for an application identifier, in $XDG_RUNTIME_DIR when usable,
  // else in a private folder under the temporary folder.
  static std::expected<std::filesystem::path, std::string> socket_path(const std::string& identifier);

 private:
  void accept_one();
  void release();
  SecondInstanceCallback callback_;
  App* app_ = nullptr;
  int listen_fd_ = -1;
  unsigned source_ = 0;  // the event loop's watch of listen_fd_
  std::filesystem::path path_;
  // The socket file this process bound: a file at the path with another identity is not ours.
  dev_t bound_dev_ = 0;
  ino_t bound_ino_ = 0;
};

// The arguments of the running process, program name first.
std::vector<std::string> process_arguments();

}  // namespace shell
