/*
 * Decodes PNG bytes and scales them to a square icon; a non-positive size is rejected before any
 * decoding, and decoder errors are passed through.
 */
#include "context/window_icon.h"

#include <fmt/format.h>

#include "shell/icon.h"

namespace context {

std::expected<shell::Icon, std::string> decode_window_icon(std::span<const std::uint8_t> image, int size) {
  if (size <= 0) return std::unexpected(fmt::format("invalid icon size {}", size));
  auto decoded = shell::decode_png(image);
  if (!decoded) return std::unexpected(decoded.error());
  return shell::scale_icon(*decoded, size, size);
}

}  // namespace context
