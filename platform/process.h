#pragma once
// Starting other programs: with an argument vector, never through a shell.
#include <sys/types.h>
#include <expected>
#include <string>
#include <vector>

namespace platform {

// Keeps the environment variable `name` from the programs started here (the program set it
// for helpers of its own). Call it before any thread starts: the list is read unlocked.
void withhold_from_started_programs(std::string name);

enum class ProgramLookup {
  search_path,  // a name without "/" is looked up in $PATH (posix_spawnp)
  exact_path,   // the program is the file at exactly that path (posix_spawn)
};

// Starts `program` with `args` as its arguments (each one argument of its own; the
// program's argv[0] is `program`) and does not wait for it. The new process inherits the
// environment, the working directory and the standard streams, starts with no signal
// blocked and every signal at its default action. A thread of ours waits for its end, so
// no zombie is left behind (the process is not a child of any other code, and nothing is
// changed about SIGCHLD).
// Returns the process id, or "{} (os error {})" for the start error.
std::expected<pid_t, std::string> start_program(const std::string& program, const std::vector<std::string>& args,
                                                ProgramLookup lookup = ProgramLookup::search_path);

// Starts `program` like start_program, with standard output and standard error discarded
// and standard input empty, and waits for it to end. Returns its exit status (128 + the
// signal number when a signal ended it), or the start error's text.
std::expected<int, std::string> run_program(const std::string& program, const std::vector<std::string>& args,
                                            ProgramLookup lookup = ProgramLookup::search_path);

// Runs `chmod +x <path>` to completion, its output discarded; its outcome is ignored.
void make_executable(const std::string& path);

}  // namespace platform
