/*
 * Sets up the default spdlog logger with a stdout sink and, when one can be opened, a file sink.
 * It also lets pages write records through the "log" operation.
 */
#include "shell/facilities/logging.h"

#include <filesystem>
#include <system_error>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "shell/app.h"

namespace shell {

std::expected<void, std::string> Logging::start(App& app) {
  std::vector<spdlog::sink_ptr> sinks;
  sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
  const std::filesystem::path dir = app.log_dir();
  std::error_code ec;
  // The error is not checked here: opening the file sink below is what decides whether a log file
  // is written.
  std::filesystem::create_directories(dir, ec);
  try {
    sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>((dir / "app.log").string()));
  } catch (const spdlog::spdlog_ex& e) {
    // Without a writable log folder the program still runs, logging to stdout alone.
    std::fprintf(stderr, "cannot open the log file: %s\n", e.what());
  }
  auto logger = std::make_shared<spdlog::logger>("app", sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::info);
  // Flushing at info, the logger's threshold, writes every kept record out at once.
  logger->flush_on(spdlog::level::info);
  spdlog::set_default_logger(logger);
  return {};
}

bool Logging::handle(std::string_view operation, InvokeRequest& request) {
  if (operation != "log") return false;
  // Pages may write records at the levels the facility keeps.
  const int level = request.args.value("level", 3);
  const std::string message = request.args.value("message", std::string());
  // Levels 5, 4 and 3 map to error, warn and info. Anything else goes to debug, which the info
  // threshold set in start drops.
  switch (level) {
    case 5: spdlog::error("{}", message); break;
    case 4: spdlog::warn("{}", message); break;
    case 3: spdlog::info("{}", message); break;
    default: spdlog::debug("{}", message); break;
  }
  request.reply.resolve(nullptr);
  return true;
}

}  // namespace shell
