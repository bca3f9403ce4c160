/*
 * Decodes PNG bytes through a gdk-pixbuf loader into an Icon of packed 8-bit RGBA rows, scales
 * icons, and turns icons back into pixbufs. decode_png takes the loader's own errors first, then
 * checks the chunk structure with png_is_complete, because the loader accepts data cut short.
 * icon_of copies a pixbuf's rows into the Icon without their padding, and icon_pixbuf wraps an
 * Icon's packed rows back into a pixbuf. scale_icon goes through both: Icon to pixbuf, scale, then
 * pixbuf to Icon.
 */
#include "shell/icon.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/owned.h"

namespace shell {
namespace {

// The GError's own text when there is one, else the fallback.
std::string message_of(const GError* error, std::string_view fallback) {
  return error && error->message ? error->message : std::string(fallback);
}

// The loader takes a file cut short after its header as a whole picture with blank rows:
// the chunks must run from the signature to the end chunk within the data.
bool png_is_complete(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return false;
  std::size_t at = 8;
  // Each chunk is 4 length bytes, 4 type bytes, its data and a 4-byte CRC, so it spans 12 + length
  // bytes; an empty IEND chunk right after the signature ends a 20-byte buffer.
  while (bytes.size() - at >= 12) {
    const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                 (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
    // Compared by subtraction, so a huge length cannot wrap the sum past the buffer.
    if (length > bytes.size() - at - 12) return false;
    const bool end = std::equal(bytes.begin() + at + 4, bytes.begin() + at + 8, "IEND");
    at += 12 + static_cast<std::size_t>(length);
    if (end) return true;
  }
  // No IEND chunk within the data, or fewer than 12 bytes left to read one.
  return false;
}

// The pixbuf's pixels as an Icon; the pixbuf must be 8-bit RGBA.
Icon icon_of(GdkPixbuf* rgba) {
  Icon icon;
  icon.width = gdk_pixbuf_get_width(rgba);
  icon.height = gdk_pixbuf_get_height(rgba);
  // The rowstride may be larger than width * 4, so the rows are copied one by one and the padding
  // between them is dropped.
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  const std::size_t row = static_cast<std::size_t>(icon.width) * 4;
  icon.rgba.resize(row * static_cast<std::size_t>(icon.height));
  for (int y = 0; y < icon.height; ++y)
    std::copy_n(pixels + static_cast<std::size_t>(y) * stride, row, icon.rgba.data() + row * y);
  return icon;
}

}  // namespace

std::expected<Icon, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::unexpected(std::string("the PNG data is empty"));
  ErrorHandle error;
  const auto loader = Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", error.out()));
  if (!loader) return std::unexpected(message_of(error, "no PNG loader"));
  const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), error.out());
  // Closing also reports a file cut short.
  const bool closed = gdk_pixbuf_loader_close(loader, written ? error.out() : nullptr);
  if (!written || !closed) return std::unexpected(message_of(error, "the PNG data could not be read"));
  if (!png_is_complete(bytes)) return std::unexpected(std::string("the PNG data is cut short"));
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (!pixbuf) return std::unexpected(std::string("the PNG data holds no image"));
  // A pixbuf without alpha gets a new copy with an alpha channel and every pixel opaque; a pixbuf
  // that has alpha is the loader's own and only gains a reference.
  const auto rgba = gdk_pixbuf_get_has_alpha(pixbuf)
                        ? Ref<GdkPixbuf>::ref(pixbuf)
                        : Ref<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  // icon_of reads exactly 4 bytes per pixel, so anything else is refused here.
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba) != 8 || gdk_pixbuf_get_n_channels(rgba) != 4)
    return std::unexpected(std::string("the PNG image cannot be turned into 8-bit RGBA"));
  return icon_of(rgba);
}

std::expected<Icon, std::string> scale_icon(const Icon& icon, int width, int height) {
  if (width <= 0 || height <= 0) return std::unexpected(fmt::format("invalid icon size {}x{}", width, height));
  const auto source = Ref<GdkPixbuf>::adopt(icon_pixbuf(icon));
  if (!source) return std::unexpected(std::string("the icon holds no image"));
  const auto scaled = Ref<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(source, width, height, GDK_INTERP_HYPER));
  if (!scaled) return std::unexpected(std::string("the icon cannot be scaled"));
  return icon_of(scaled);
}

GdkPixbuf* icon_pixbuf(const Icon& icon) {
  // The pixel count must match the size exactly: a 2x3 icon needs 24 bytes.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4)
    return nullptr;
  // g_bytes_new copies the pixels and the pixbuf keeps its own reference to them, so dropping this
  // one leaves the pixbuf's data alive; the rowstride width * 4 matches the packed rows.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace shell
