#pragma once
// Icons from image files: a PNG decoded into the shell's Icon (8-bit RGBA, not
// premultiplied), scaled when a fixed size is wanted, and handed to GTK as a pixbuf.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "shell/app_context.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace shell {

// Decodes a whole PNG file. A file cut short, anything that is not a PNG, or an image that
// cannot be turned into 8-bit RGBA is an error; an image without alpha comes out opaque.
std::expected<Icon, std::string> decode_png(std::span<const std::uint8_t> bytes);

// The icon scaled to `width` x `height` (the best filter gdk-pixbuf has).
std::expected<Icon, std::string> scale_icon(const Icon& icon, int width, int height);

// A new pixbuf holding a copy of the icon's pixels (the caller unrefs it); null when the
// icon is empty or its pixels do not match its size.
GdkPixbuf* icon_pixbuf(const Icon& icon);

}  // namespace shell
