#include "core/program_main.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <variant>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "context/application_context.h"
#include "core/dispatcher.h"
#include "core/setup.h"
#include "core/shortcuts.h"
#include "shell/app.h"
#include "shell/context_menu.h"
#include "shell/facilities/autostart.h"
#include "shell/facilities/global_shortcuts.h"
#include "shell/facilities/logging.h"
#include "shell/facilities/notifications.h"
#include "shell/facilities/single_instance.h"
#include "shell/facilities/store.h"
#include "shell/process_end.h"
#include "updater/download.h"
#include "updater/update_check.h"

namespace core {
namespace {

constexpr size_t kContextThreadStack = size_t{8} * 1024 * 1024;

struct ContextJob {
  std::optional<shell::AppContext> context;
  std::string error;
};

// Body of the context-creation thread.
void* create_context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context = context::make_shell_context(
        std::make_shared<const context::ApplicationContext>(context::run_context_builder()));
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

shell::AppContext build_context_on_big_stack() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, create_context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) shell::fatal(fmt::format("unable to create thread with 8MiB stack: {}", std::strerror(rc)));
  pthread_setname_np(thread, "create-context");
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "the generated context failed during its creation: %s\n", job.error.c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.context);
}

}  // namespace

void add_program_facilities(shell::Builder& builder) {
  builder.facility(std::make_unique<shell::ContextMenuSuppression>());
  builder.facility(std::make_unique<shell::Logging>());
  builder.facility(std::make_unique<shell::GlobalShortcutFacility>(emit_shortcut_triggered));
  builder.facility(std::make_unique<shell::Notifications>());
  builder.facility(std::make_unique<shell::SingleInstance>(on_second_instance));
  builder.facility(std::make_unique<shell::Autostart>());
  builder.facility(std::make_unique<shell::StoreFacility>());
}

int run_app(std::optional<updater::UpdateInfo> pending, bool forced) {
  shell::Builder builder;
  builder.invoke_handler(dispatch_command);
  add_program_facilities(builder);
  builder.setup([pending = std::move(pending), forced](shell::App& app) { return setup_app(app, pending, forced); });

  shell::AppContext context = build_context_on_big_stack();
  auto ran = builder.run(std::move(context));
  if (!ran) shell::fatal(fmt::format("error while running app: {}", ran.error()));
  return *ran;
}

int program_main() {
  // Before anything else, the start-up check among it: without a display to draw on, the
  // program ends at once.
  if (auto opened = shell::open_x11_display(); !opened) {
    std::fprintf(stderr, "%s\n", opened.error().c_str());
    std::fflush(stderr);
    std::_Exit(kNoDisplayExitCode);
  }
  const std::string version(kVersionText);
  // The check blocks here, before any window exists.
  updater::UpdateCheckOutcome outcome = updater::startup_update_check(version);
  std::optional<updater::UpdateInfo> pending;
  bool forced = false;
  if (auto* e = std::get_if<updater::update_outcome::Error>(&outcome)) {
    std::fprintf(stderr, "Update verification failed: %s\n", e->text.c_str());
    std::fflush(stderr);
  } else if (auto* o = std::get_if<updater::update_outcome::Optional>(&outcome)) {
    pending = std::move(o->info);
  } else if (auto* f = std::get_if<updater::update_outcome::Forced>(&outcome)) {
    pending = std::move(f->info);
    forced = true;
  }
  std::fflush(stdout);
  const int code = run_app(std::move(pending), forced);
  // A download still running is of no use once the program ends: it stops, and the file it
  // was filling goes now, as the process ends without waiting for its thread.
  updater::stop_all_downloads();
  {
    // Worker threads may still be inside a transfer: end without unwinding them, and without
    // waiting long on a log sink or an output pipe that does not drain.
    const shell::TeardownWatchdog watchdog(std::chrono::seconds(5), code);
    spdlog::shutdown();
    std::fflush(stdout);
    std::fflush(stderr);
  }
#if defined(__SANITIZE_ADDRESS__)
  // _Exit skips the leak check that the sanitizer build makes at exit: it is made here,
  // where it is asked for (detect_leaks), once the teardown is over and no watchdog can cut
  // it short. A leak ends the program with its own code.
  if (__lsan_do_recoverable_leak_check() != 0) std::_Exit(kLeakExitCode);
#endif
  std::_Exit(code);
}

}  // namespace core
