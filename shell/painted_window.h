#pragma once
// A small window that shows only what the program paints into it with cairo: transparent,
// unmanaged and kept on top of other programs' windows (shell/stacking.h), never focused,
// and letting every click through to whatever lies below it. Any web-view program can put one over or
// under its pages for pixels that must change often without repainting a web view.
//
// Main thread only (the GTK event loop).
#include <functional>
#include <memory>
#include <string>

#include "shell/window_shape.h"
#include "shell/x_owned.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace shell {

struct XSharedImage;

class PaintedWindow {
 public:
  // Paints the whole window; what it leaves alone keeps the previous frame's pixels, so it
  // usually starts with cairo's SOURCE operator.
  using Paint = std::function<void(cairo_t* cr)>;

  // Creates the window, hidden. `title` names it for tools that list windows.
  PaintedWindow(const std::string& title, Paint paint);
  ~PaintedWindow();
  PaintedWindow(const PaintedWindow&) = delete;
  PaintedWindow& operator=(const PaintedWindow&) = delete;

  // Where the window goes, in the screen's logical pixels. A window shown again is placed
  // again (a window manager may have put it back where it was hidden).
  void place(int x, int y, int width, int height);
  void show();
  void hide();
  bool visible() const;
  bool mapped() const;
  // Queues a repaint of the whole window.
  void redraw();

  // Drawing now, without a GTK frame: no double buffer, no wait for the frame clock, one
  // request to the display server. For pixels that change often; the paint function must
  // still draw the same pixels whenever GTK asks for them. Where the window cannot take
  // them this way (not mapped, not on X11, no 32-bit visual) these fall back to redraw().
  // The requests go out at the next flush of the display (flush()).
  //
  // Copies the rectangle (x, y, width, height) of `image`, an ARGB32 image surface whose
  // pixels map one to one onto the window's device pixels, to the same place in the window.
  void put(cairo_surface_t* image, int x, int y, int width, int height);
  // Fills the whole window with one colour (straight alpha, channels 0..1), the pixels
  // cairo's SOURCE paint of that colour gives.
  void fill(double r, double g, double b, double a);
  // Sends what put() and fill() queued.
  static void flush();

  // Keeps this window directly below the toplevel `above` (now and whenever `above` is
  // mapped) and hides it when `above` is destroyed. Below a window kept on top it stays
  // among the kept ones; below any other it is no longer raised with them.
  void keep_below(GtkWidget* above);
  // keep_below, and also moves with `above` (its top left corner `dx`, `dy` from the
  // top left corner of `above`'s content), shown while `above` is on the screen and hidden
  // with it, whoever unmaps it.
  void follow(GtkWidget* above, int dx = 0, int dy = 0);

  // Puts the window right below the toplevel it is kept below again (after that one was
  // raised, say); nothing when it is kept below none.
  void restack();

  GtkWidget* widget() const { return window_; }

 private:
  static int on_draw(GtkWidget*, cairo_t* cr, void* self);
  static int on_above_configure(GtkWidget* above, void* event, void* self);
  static void on_above_map(GtkWidget* above, void* self);
  static void on_above_unmap(GtkWidget* above, void* self);
  static void on_above_destroy(GtkWidget* above, void* self);
  void track_above();
  void release_above();
  // The window's X drawable and a graphics context for it, for put() and fill(); false
  // (after queueing a redraw) when the window cannot be drawn on directly.
  bool direct_target(unsigned long& drawable, void*& gc);

  GtkWidget* window_ = nullptr;
  unsigned long gc_drawable_ = 0;         // the X window gc_ was made for
  XGc gc_;                                // its X graphics context
  std::unique_ptr<XSharedImage> shared_;  // X shared memory for put(), made at its first use
  bool no_shared_ = false;                // the display has none to give
  Paint paint_;
  int x_ = 0, y_ = 0;
  GtkWidget* above_ = nullptr;
  bool follow_ = false;
  int dx_ = 0, dy_ = 0;
};

}  // namespace shell
