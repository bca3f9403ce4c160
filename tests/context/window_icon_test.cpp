/*
 * Checks the window icon path: the embedded logo decodes into a square RGBA image at a requested
 * edge length, unreadable data is rejected with a non-empty error, and a context built from an
 * asset table without the logo carries no default icon.
 */
#include "context/window_icon.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "context/application_context.h"

namespace context {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(WindowIcon, LogoDecodesTo32x32Rgba) {
  auto logo = lookup_page(embedded_asset_table(), "/logo.png");
  // A build whose embedded pages include no logo skips the test.
  if (!logo) GTEST_SKIP() << "built with the built-in page set";
  auto icon = decode_window_icon(bytes_of(*logo));
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 32);
  EXPECT_EQ(icon->height, 32);
  ASSERT_EQ(icon->rgba.size(), 32u * 32u * 4u);
  // The logo is a rounded square: opaque in the middle, transparent in the corners.
  auto alpha = [&](int x, int y) { return icon->rgba[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(16, 16), 255);
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);

  // The second argument is the edge length: 48 gives 48*48*4 = 9216 bytes.
  auto big = decode_window_icon(bytes_of(*logo), 48);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->rgba.size(), 48u * 48u * 4u);
}

TEST(WindowIcon, UnreadableImagesAreErrors) {
  const std::string png_signature = "\x89PNG\r\n\x1a\n";
  const std::vector<std::vector<std::uint8_t>> bad = {
      {},
      bytes_of("not an image at all"),
      bytes_of(png_signature),
      bytes_of(png_signature + std::string(40, '\0')),
  };
  for (const auto& b : bad) {
    auto icon = decode_window_icon(b);
    EXPECT_FALSE(icon) << b.size() << " bytes";
    if (!icon) {
      EXPECT_FALSE(icon.error().empty());
    }
  }
  if (auto logo = lookup_page(embedded_asset_table(), "/logo.png")) {
    // An edge length of zero is an error even for a readable image.
    EXPECT_FALSE(decode_window_icon(bytes_of(*logo), 0));
  }
}

TEST(WindowIcon, ContextWithoutALogoHasNoDefaultIcon) {
  // An asset table holding no pages at all.
  const AssetTable no_pages{};
  ApplicationContext ctx = generate_context(no_pages);
  EXPECT_FALSE(ctx.default_icon);
  EXPECT_EQ(ctx.config.product_name, "Ombravista");

  ApplicationContext full = generate_context(embedded_asset_table());
  // The full context has a default icon exactly when the embedded logo exists.
  EXPECT_EQ(full.default_icon.has_value(), lookup_page(embedded_asset_table(), "/logo.png").has_value());
}

}  // namespace
}  // namespace context
