#pragma once
// The default window icon, decoded from the product logo.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "shell/app_context.h"

namespace context {

// The standard icon size, in pixels on each side.
inline constexpr int kWindowIconSize = 32;

// Decodes an image file (PNG) and scales it to `size` x `size` RGBA pixels.
std::expected<shell::Icon, std::string> decode_window_icon(std::span<const std::uint8_t> image,
                                                           int size = kWindowIconSize);

}  // namespace context
