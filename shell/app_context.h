#pragma once
// What an application hands the shell before it runs: its configuration, the pages it
// serves, which shell operations its pages may call, and its default window icon.
// The shell only reads this; it is built once at start and never changes afterwards.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One window definition. Defaults are the shell's own; sizes are logical pixels.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // app-relative page name, served by the asset protocol
  std::string title = "shell";
  double width = 800;
  double height = 600;
  std::optional<double> x;
  std::optional<double> y;
  bool create = true;  // created by the shell at start
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool center = false;
  bool maximized = false;
  // The least inner size (logical pixels) a resizable window can be given, by its user or
  // by the program; zero in either leaves the window without one.
  double min_width = 0;
  double min_height = 0;
  // A CSS colour ("#0a0a0f") the window shows until its page paints; empty leaves the
  // toolkit's own window colour. Ignored for a transparent window.
  std::string background;
  // The page runs in a web process of its own instead of the one the other pages share:
  // all it used goes with that process when the window closes, for the cost of starting a
  // process at each opening.
  bool own_web_process = false;
  bool operator==(const WindowConfig&) const = default;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain name; names the data and log folders
  std::vector<WindowConfig> windows;
  std::string content_security_policy;
};

// The embedded pages.
struct AssetSource {
  // Decompressed bytes of the file at exactly `path` ("/index.html"), or nothing.
  std::function<std::optional<std::string>(std::string_view path)> lookup;
  // Script sources the policy admits on the page at `path`, in the policy's hash form.
  std::function<std::vector<std::string>(std::string_view path)> admitted_script_hashes;
};

// Grants of the shell's own operations ("plugin:window|close") to windows.
struct Permissions {
  // True when a page in the window `label` may call the operation `key`.
  std::function<bool(std::string_view key, std::string_view label)> allowed;
};

struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, not premultiplied
};

struct AppContext {
  Config config;
  AssetSource assets;
  Permissions permissions;
  std::optional<Icon> default_icon;
};

// Scripts the shell injects into every page, in injection order, with their names.
// Their SHA-256 digests belong in the admitted script hashes of every page.
struct InjectedScript {
  std::string_view name;
  std::string_view source;
};
const std::vector<InjectedScript>& injected_scripts();

}  // namespace shell
