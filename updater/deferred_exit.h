#pragma once
// Ending the program a little while after an installer was started.
#include <chrono>
#include <functional>

namespace updater {

// Asks the application to end with the given exit code (the shell's application exit).
using ExitApp = std::function<void(int exit_code)>;

inline constexpr std::chrono::milliseconds kInstallerExitDelay{3000};

// Body of the exit thread: sleeps `delay`, then calls `exit_app(0)`; `exit_app` is released
// when the thread ends.
void installer_exit_thread(ExitApp exit_app, std::chrono::milliseconds delay = kInstallerExitDelay);

// Starts installer_exit_thread on a new detached thread and returns at once. A thread that
// cannot be started ends the program ("failed to spawn thread", exit code 101).
void start_installer_exit_thread(ExitApp exit_app, std::chrono::milliseconds delay = kInstallerExitDelay);

}  // namespace updater
