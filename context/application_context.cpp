/*
 * Assembles the read-only context from the configuration, the package facts, the embedded asset
 * table and the permission table. It then tries to decode /logo.png into the default window icon,
 * and only logs a warning when the logo is absent or cannot be decoded. make_shell_context wraps a
 * shared context into the shell's form, whose callbacks each keep that context alive.
 */
#include "context/application_context.h"

#include <spdlog/spdlog.h>

#include "context/configuration.h"
#include "context/window_icon.h"

namespace context {

ApplicationContext generate_context(const AssetTable& assets) {
  ApplicationContext ctx{
      .config = configuration(),
      .package = package_facts(),
      .assets = &assets,
      .default_icon = std::nullopt,
      .permissions = page_permission_table(),
  };
  if (auto logo = lookup_page(assets, "/logo.png")) {
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(logo->data()), logo->size());
    if (auto icon = decode_window_icon(bytes))
      ctx.default_icon = std::move(*icon);
    else
      spdlog::warn("no default window icon: {}", icon.error());
  } else {
    spdlog::warn("no default window icon: the pages hold no /logo.png");
  }
  return ctx;
}

ApplicationContext run_context_builder(const AssetTable& assets) { return generate_context(assets); }

shell::AppContext make_shell_context(std::shared_ptr<const ApplicationContext> context) {
  shell::AppContext out;
  out.config = context->config;
  out.default_icon = context->default_icon;
  // Each callback copies the shared pointer, so the context stays alive as long as any of them
  // does; the asset table behind it must still outlive them all.
  out.assets.lookup = [context](std::string_view path) { return lookup_page(*context->assets, path); };
  out.assets.admitted_script_hashes = [context](std::string_view path) {
    return admitted_script_hashes(*context->assets, path);
  };
  out.permissions.allowed = [context](std::string_view key, std::string_view label) {
    return context->permissions.allows(key, label);
  };
  return out;
}

}  // namespace context
