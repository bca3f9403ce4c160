#pragma once
// The program's entry and the assembly of the shell.
#include <expected>
#include <optional>
#include <string>

#include "context/version.h"
#include "updater/update_info.h"

namespace shell {
class Builder;
}

namespace core {

// The version text the start-up check sends.
inline constexpr std::string_view kVersionText = context::kVersion;

// The process entry: the X11 display opened, the blocking start-up update check, then the
// shell. Ends the process with the exit code (0 on every normal path; fatal conditions end
// the process with 101 themselves; no X11 display to open, kNoDisplayExitCode).
int program_main();

// The exit code when no X11 display opens at start: the code the program ends with when
// its display goes while it runs.
inline constexpr int kNoDisplayExitCode = 1;

// The exit code of a sanitizer build whose leak check at the program's end found a leak.
inline constexpr int kLeakExitCode = 23;

// The shell facilities of the program, in their order (context menu, logging, shortcuts,
// notifications, single instance, autostart, store).
void add_program_facilities(shell::Builder& builder);

// Assembles the shell with the pending record and the forced flag and runs it until the
// program exits; answers the exit code.
int run_app(std::optional<updater::UpdateInfo> pending, bool forced);

}  // namespace core
