#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include <algorithm>
#include <string_view>
#include <thread>

#include "platform/os_error.h"

extern char** environ;

namespace platform {
namespace {

class SpawnAttr {
 public:
  SpawnAttr() {
    posix_spawnattr_init(&attr_);
    // Threads of this program may block signals or ignore SIGPIPE; the new program starts
    // clean.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

std::vector<std::string>& withheld_names() {
  static std::vector<std::string> names;
  return names;
}

// The environment a started program gets: ours without the withheld variables.
std::vector<char*> started_environment() {
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const bool withheld = std::any_of(withheld_names().begin(), withheld_names().end(), [&](const std::string& name) {
      return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
    });
    if (!withheld) env.push_back(*e);
  }
  env.push_back(nullptr);
  return env;
}

std::expected<pid_t, std::string> spawn(const std::string& program, const std::vector<std::string>& args,
                                        ProgramLookup lookup, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<char*> env = started_environment();
  SpawnAttr attr;
  pid_t pid = -1;
  // Both return the error number instead of setting errno; glibc reports a failed exec
  // (missing file, no execute permission) here too. Either way the program gets the same
  // environment, without the withheld variables.
  const int rc = lookup == ProgramLookup::search_path
                     ? posix_spawnp(&pid, program.c_str(), actions, attr.get(), argv.data(), env.data())
                     : posix_spawn(&pid, program.c_str(), actions, attr.get(), argv.data(), env.data());
  if (rc != 0) return std::unexpected(os_error_text(rc));
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

void withhold_from_started_programs(std::string name) { withheld_names().push_back(std::move(name)); }

std::expected<pid_t, std::string> start_program(const std::string& program, const std::vector<std::string>& args,
                                                ProgramLookup lookup) {
  auto pid = spawn(program, args, lookup, nullptr);
  if (!pid) return pid;
  // Reaping only this pid leaves every other child (and whatever handles SIGCHLD) alone.
  // The thread is detached: it ends with the process or when the program does, whichever
  // comes first. If no thread can be started the process is still running; it is then
  // left to be reaped when this program ends.
  try {
    std::thread([p = *pid] { wait_for(p); }).detach();
  } catch (const std::system_error&) {
  }
  return pid;
}

std::expected<int, std::string> run_program(const std::string& program, const std::vector<std::string>& args,
                                            ProgramLookup lookup) {
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  auto pid = spawn(program, args, lookup, actions.get());
  if (!pid) return std::unexpected(pid.error());
  return wait_for(*pid);
}

void make_executable(const std::string& path) { (void)run_program("chmod", {"+x", path}); }

}  // namespace platform
