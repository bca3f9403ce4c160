/*
 * Ends the program after a delay on a detached thread, which sleeps and then calls the exit
 * callback with code 0 when a callback is set. If the thread cannot start, a message is written,
 * all streams are flushed, and the process stops at once with code 101.
 */
#include "updater/deferred_exit.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace updater {

void installer_exit_thread(ExitApp exit_app, std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
  if (exit_app) exit_app(0);
}

void start_installer_exit_thread(ExitApp exit_app, std::chrono::milliseconds delay) {
  try {
    std::thread(installer_exit_thread, std::move(exit_app), delay).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::fflush(nullptr);
    std::_Exit(101);
  }
}

}  // namespace updater
