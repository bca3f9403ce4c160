/*
 * Checks the generated shell configuration and the application context built from it. It covers
 * the product name, version, identifier form and single-line security policy. It then checks the
 * one overlay window and which of its settings differ from the shell's defaults. Last comes the
 * shell's view of the context: its asset, script-hash and permission callbacks must answer exactly
 * as the context's own tables do, and must keep the context alive once the test drops its own
 * pointer.
 */
#include "context/configuration.h"

#include <regex>

#include <gtest/gtest.h>

#include "context/application_context.h"

namespace context {
namespace {

TEST(Configuration, NamesVersionIdentifierAndPolicy) {
  shell::Config c = configuration();
  EXPECT_EQ(c.product_name, "Ombravista");
  EXPECT_EQ(c.version, "2.1.0");
  EXPECT_EQ(c.identifier.size(), 24u) << c.identifier;
  // Reverse-domain: lower-case labels joined by dots, ending in the product's name.
  EXPECT_TRUE(std::regex_match(c.identifier, std::regex(R"([a-z][a-z0-9]*(\.[a-z][a-z0-9]*){2,}\.?)")));
  EXPECT_TRUE(c.identifier.ends_with(".ombravista")) << c.identifier;
  EXPECT_EQ(c.content_security_policy,
            "default-src 'self'; img-src 'self' asset: https:; style-src 'self' 'unsafe-inline';");
  EXPECT_EQ(c.content_security_policy.size(), 83u);
  // The policy must stay on one line, so no newline may appear anywhere in it.
  EXPECT_EQ(c.content_security_policy.find('\n'), std::string::npos);
}

TEST(Configuration, OnlyWindowIsTheOverlay) {
  shell::Config c = configuration();
  ASSERT_EQ(c.windows.size(), 1u);
  const shell::WindowConfig& w = c.windows[0];
  // A default-constructed window config holds the shell's defaults, so the EXPECT_NE checks below
  // prove each of the five settings was set explicitly rather than left as it was.
  const shell::WindowConfig defaults;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Ombravista");
  // The settings that differ from the shell's defaults.
  EXPECT_FALSE(w.resizable);
  EXPECT_TRUE(w.fullscreen);
  EXPECT_TRUE(w.transparent);
  EXPECT_TRUE(w.always_on_top);
  EXPECT_TRUE(w.skip_taskbar);
  EXPECT_NE(w.resizable, defaults.resizable);
  EXPECT_NE(w.fullscreen, defaults.fullscreen);
  EXPECT_NE(w.transparent, defaults.transparent);
  EXPECT_NE(w.always_on_top, defaults.always_on_top);
  EXPECT_NE(w.skip_taskbar, defaults.skip_taskbar);
  // Everything else as the shell has it.
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  EXPECT_FALSE(w.x);
  EXPECT_FALSE(w.y);
  EXPECT_TRUE(w.create);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.focus);
  EXPECT_TRUE(w.focusable);
  EXPECT_TRUE(w.decorations);
  EXPECT_TRUE(w.shadow);
  EXPECT_TRUE(w.maximizable);
  EXPECT_TRUE(w.minimizable);
  EXPECT_TRUE(w.closable);
  EXPECT_FALSE(w.center);
  EXPECT_FALSE(w.maximized);
}

TEST(ApplicationContext, GeneratedContextAndTheShellsView) {
  // The context is put behind a shared pointer so its lifetime can be watched through a weak
  // pointer at the end of the test.
  auto ctx = std::make_shared<const ApplicationContext>(run_context_builder());
  EXPECT_EQ(ctx->config.windows.size(), 1u);
  EXPECT_EQ(ctx->package.version.to_string(), "2.1.0");
  // The context points at the embedded table itself; the comparison is by address.
  EXPECT_EQ(ctx->assets, &embedded_asset_table());

  shell::AppContext shell_ctx = make_shell_context(ctx);
  EXPECT_EQ(shell_ctx.config.identifier, ctx->config.identifier);
  EXPECT_EQ(shell_ctx.config.content_security_policy.size(), 83u);
  ASSERT_TRUE(shell_ctx.assets.lookup);
  EXPECT_EQ(shell_ctx.assets.lookup("/index.html"), lookup_page(embedded_asset_table(), "/index.html"));
  // Page paths need their leading slash: the same page without it finds nothing.
  EXPECT_FALSE(shell_ctx.assets.lookup("index.html"));
  ASSERT_TRUE(shell_ctx.assets.admitted_script_hashes);
  EXPECT_EQ(shell_ctx.assets.admitted_script_hashes("/setting.html"),
            admitted_script_hashes(embedded_asset_table(), "/setting.html"));
  ASSERT_TRUE(shell_ctx.permissions.allowed);
  EXPECT_TRUE(shell_ctx.permissions.allowed("plugin:window|close", "main"));
  // Minimize is refused from any window, as the capability table test requires.
  EXPECT_FALSE(shell_ctx.permissions.allowed("plugin:window|minimize", "settings"));
  EXPECT_EQ(shell_ctx.default_icon.has_value(), ctx->default_icon.has_value());

  // The shell's view keeps the context alive on its own.
  std::weak_ptr<const ApplicationContext> weak = ctx;
  // After the test's own pointer is dropped the weak pointer is still live, so shell_ctx holds a
  // strong reference, and its permission callback still answers.
  ctx.reset();
  EXPECT_FALSE(weak.expired());
  EXPECT_TRUE(shell_ctx.permissions.allowed("plugin:event|emit", "updates"));
}

}  // namespace
}  // namespace context
