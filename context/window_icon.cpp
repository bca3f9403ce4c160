#include "context/window_icon.h"

#include <memory>

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace context {
namespace {

struct GObjectUnref {
  void operator()(void* p) const {
    if (p) g_object_unref(p);
  }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, GObjectUnref>;
using Loader = std::unique_ptr<GdkPixbufLoader, GObjectUnref>;

std::string take_message(GError* error, std::string_view fallback) {
  std::string message = error && error->message ? error->message : std::string(fallback);
  if (error) g_error_free(error);
  return message;
}

}  // namespace

std::expected<shell::Icon, std::string> decode_window_icon(std::span<const std::uint8_t> image, int size) {
  if (size <= 0) return std::unexpected(fmt::format("invalid icon size {}", size));
  if (image.empty()) return std::unexpected(std::string("the icon image is empty"));
  Loader loader(gdk_pixbuf_loader_new());
  GError* error = nullptr;
  if (!gdk_pixbuf_loader_write(loader.get(), image.data(), image.size(), &error)) {
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    return std::unexpected(take_message(error, "the icon image cannot be read"));
  }
  if (!gdk_pixbuf_loader_close(loader.get(), &error))
    return std::unexpected(take_message(error, "the icon image is incomplete"));
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!decoded) return std::unexpected(std::string("the icon image holds no picture"));

  Pixbuf scaled(gdk_pixbuf_scale_simple(decoded, size, size, GDK_INTERP_HYPER));
  if (!scaled) return std::unexpected(std::string("the icon image cannot be scaled"));
  Pixbuf rgba(gdk_pixbuf_add_alpha(scaled.get(), FALSE, 0, 0, 0));
  if (!rgba || gdk_pixbuf_get_n_channels(rgba.get()) != 4 || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8)
    return std::unexpected(std::string("the icon image cannot be converted to RGBA"));

  shell::Icon icon{.width = size, .height = size, .rgba = {}};
  icon.rgba.resize(static_cast<std::size_t>(size) * size * 4);
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  for (int y = 0; y < size; ++y) {
    const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    std::copy(row, row + size * 4, icon.rgba.begin() + static_cast<std::ptrdiff_t>(y) * size * 4);
  }
  return icon;
}

}  // namespace context
