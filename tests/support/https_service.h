#pragma once
// A local HTTPS service for tests (header only): makes a throwaway CA and a certificate for
// 127.0.0.1 in a private temporary folder, starts tests/support/https_service.py on a
// loopback port the system picks, and stops it and removes the folder on destruction.
//
//   ombra_test::HttpsService svc({{"/api/update-check", {{"status", 200}, {"body", "{}"}}}});
//   curl: CURLOPT_URL svc.url("/api/update-check"), CURLOPT_CAINFO svc.ca_file()
//   (or OMBRA_EXTRA_CA_FILE=svc.ca_file() for the program's own clients)
//   svc.requests()  -> every request received so far, oldest first
//
// Routes: a JSON object {path: route}; the members of a route (status, headers, body,
// body_base64, body_size, content_length, chunked, chunk_size, delay_before_headers,
// delay_between_chunks, reset_after, reset_delay, redirect) are described at the top of
// https_service.py. The service reads the routes again for every request, so set_routes /
// set_route take effect from the next request on, without a restart.
//
// A request, as requests() gives it: {"method", "target", "path", "headers": [[name,
// value], ...] in the order and spelling received, "body_base64", "body"}. header() finds a
// header's value by name, ignoring case.
//
// Failures to set the service up throw std::runtime_error (GoogleTest reports them).
// Needs python3 and openssl on PATH, and OMBRA_SOURCE_DIR defined (the tests' CMake does).
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace ombra_test {

namespace detail {

inline std::string support_dir() { return std::string(OMBRA_SOURCE_DIR) + "/tests/support"; }

// Runs argv (no shell) and waits; true on exit status 0.
inline bool run_and_wait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string make_temp_dir(const char* prefix) {
  const char* t = std::getenv("TMPDIR");
  std::string base = (t != nullptr && t[0] == '/') ? t : "/tmp";
  std::string tmpl = base + "/" + prefix + "XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + tmpl);
  return tmpl;
}

inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace detail

// The value of the first header named `name` (any case) of a logged request.
inline std::optional<std::string> header(const nlohmann::json& request, std::string_view name) {
  for (const auto& h : request.at("headers")) {
    if (detail::iequals(h.at(0).get<std::string>(), name)) return h.at(1).get<std::string>();
  }
  return std::nullopt;
}

// How many headers named `name` (any case) a logged request carries.
inline size_t header_count(const nlohmann::json& request, std::string_view name) {
  size_t n = 0;
  for (const auto& h : request.at("headers")) n += detail::iequals(h.at(0).get<std::string>(), name) ? 1 : 0;
  return n;
}

// A loopback port nothing listens on: bound by the system's choice, then closed again.
inline int closed_loopback_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot pick a loopback port");
  }
  close(fd);
  return ntohs(a.sin_port);
}

class HttpsService {
 public:
  explicit HttpsService(const nlohmann::json& routes = nlohmann::json::object()) {
    dir_ = detail::make_temp_dir("ombra-https-");
    try {
      start(routes);
    } catch (...) {
      stop();
      throw;
    }
  }
  ~HttpsService() { stop(); }
  HttpsService(const HttpsService&) = delete;
  HttpsService& operator=(const HttpsService&) = delete;

  int port() const { return port_; }
  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string url(std::string_view path) const { return base_url() + std::string(path); }
  // The throwaway CA that signed the service's certificate (PEM).
  std::string ca_file() const { return dir_ + "/ca.pem"; }
  // The private folder of this service (certificates, routes, log); removed on destruction.
  const std::string& dir() const { return dir_; }

  // Replaces all routes; from the next request on.
  void set_routes(const nlohmann::json& routes) {
    routes_ = routes;
    write_routes();
  }
  // Adds or replaces the route of one path.
  void set_route(const std::string& path, const nlohmann::json& route) {
    routes_[path] = route;
    write_routes();
  }

  // Every request logged so far, oldest first.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(log_path());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }
  // Forgets the requests logged so far.
  void clear_requests() { std::ofstream(log_path(), std::ios::trunc); }

 private:
  std::string log_path() const { return dir_ + "/requests.jsonl"; }
  std::string routes_path() const { return dir_ + "/routes.json"; }

  void write_routes() {
    const std::string tmp = routes_path() + ".tmp";
    {
      std::ofstream out(tmp, std::ios::trunc);
      out << nlohmann::json{{"routes", routes_}}.dump();
      if (!out) throw std::runtime_error("cannot write " + tmp);
    }
    std::filesystem::rename(tmp, routes_path());
  }

  void start(const nlohmann::json& routes) {
    if (!detail::run_and_wait({"bash", detail::support_dir() + "/make_cert.sh", dir_}))
      throw std::runtime_error("make_cert.sh failed (is openssl installed?)");
    routes_ = routes.is_null() ? nlohmann::json::object() : routes;
    write_routes();
    clear_requests();

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    out_fd_ = fds[0];
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    const std::vector<std::string> argv = {"python3",  detail::support_dir() + "/https_service.py",
                                           "--routes", routes_path(),
                                           "--log",    log_path(),
                                           "--cert",   dir_ + "/leaf.pem",
                                           "--key",    dir_ + "/leaf.key"};
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawnp(&pid_, "python3", &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start python3");
    }

    // The first line is "PORT <n>".
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("the test service did not report its port");
      pollfd p{out_fd_, POLLIN, 0};
      int r = poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
      char buf[128];
      ssize_t n = read(out_fd_, buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("the test service ended before reporting its port");
      line.append(buf, static_cast<size_t>(n));
    }
    if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("unexpected first line: " + line);
    port_ = std::stoi(line.substr(5));
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    if (out_fd_ >= 0) {
      close(out_fd_);
      out_fd_ = -1;
    }
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  std::string dir_;
  nlohmann::json routes_ = nlohmann::json::object();
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int port_ = 0;
};

}  // namespace ombra_test
