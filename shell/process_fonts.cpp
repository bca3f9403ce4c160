/*
 * Copies each font file's bytes into an anonymous memory file, gives fontconfig that file's
 * /proc/self/fd path as an application font, and, once at least one file was added, tells Pango's
 * default font map that the configuration changed. A failing file does not stop the loop: its
 * error joins the others in one message separated by "; ".
 */
#include "shell/process_fonts.h"

#include <sys/mman.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "platform/fd.h"
#include "platform/os_error.h"

namespace shell {

std::expected<void, std::string> add_process_fonts(std::span<const std::string> files) {
  std::string errors;
  auto report = [&errors](const std::string& e) { errors += (errors.empty() ? "" : "; ") + e; };
  bool added = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const int fd = memfd_create("font", MFD_CLOEXEC);
    if (fd < 0) {
      report(fmt::format("font {}: {}", i, platform::last_os_error_text()));
      continue;
    }
    // The descriptor stays open for the process's life: fontconfig and FreeType open the
    // font again by this path whenever they need it.
    const std::string path = fmt::format("/proc/self/fd/{}", fd);
    if (!platform::write_all(fd, files[i]) ||
        !FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str()))) {
      report(fmt::format("font {} ({} bytes) is not a font file fontconfig can read", i, files[i].size()));
      // Closing the descriptor on failure drops the memory file, since fontconfig was not left
      // holding its path.
      close(fd);
      continue;
    }
    added = true;
  }
  // Only a fontconfig-based map can be told; with nothing added the map is left as it is.
  if (added) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  }
  if (!errors.empty()) return std::unexpected(errors);
  return {};
}

}  // namespace shell
