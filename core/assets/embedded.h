#pragma once
// Files of core/assets compiled into the program (see embed.cmake).
#include <span>

namespace core::assets {

// tray.png: the tray icon's image, 512 x 512, 8-bit RGBA.
std::span<const unsigned char> tray_png();

}  // namespace core::assets
