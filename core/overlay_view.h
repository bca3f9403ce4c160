#pragma once
// The overlay page of "main" shows nothing but its mode-change messages at the top of the
// screen (the tint and the border are drawn natively). Its web view covers only that band
// of the full-screen, click-through window: a full-screen view keeps full-screen pixel
// buffers in both processes for pixels that stay transparent. The window's shape is that
// band too, so the compositor does not draw a full-screen transparent layer.
namespace shell {
class App;
}

namespace core {

// Height of the band, in logical pixels: room for a few stacked messages and their shadow.
inline constexpr int kOverlayViewHeight = 160;

// Main thread, before "main" is first shown.
void fit_overlay_view(shell::App& app);

}  // namespace core
