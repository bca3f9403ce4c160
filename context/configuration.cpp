/*
 * Builds the shell configuration from the product constants and a single window, main, which loads
 * index.html as a fixed-size, full-screen, transparent overlay that stays on top and out of the
 * taskbar.
 */
#include "context/configuration.h"

namespace context {

shell::WindowConfig main_window_config() {
  shell::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = std::string(kProductName);
  w.resizable = false;
  w.fullscreen = true;
  w.transparent = true;
  w.always_on_top = true;
  w.skip_taskbar = true;
  return w;
}

shell::Config configuration() {
  return shell::Config{
      .product_name = std::string(kProductName),
      .version = std::string(kVersion),
      .identifier = std::string(kIdentifier),
      .windows = {main_window_config()},
      .content_security_policy = std::string(kContentSecurityPolicy),
  };
}

}  // namespace context
