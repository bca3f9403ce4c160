#include "shell/painted_window.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstring>
#include <vector>

#include "shell/cairo_owned.h"
#include "shell/stacking.h"
#include "shell/x_shared_image.h"

namespace shell {

PaintedWindow::PaintedWindow(const std::string& title, Paint paint) : paint_(std::move(paint)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, title.c_str());
  gtk_window_set_decorated(w, FALSE);
  gtk_window_set_resizable(w, FALSE);
  gtk_window_set_skip_taskbar_hint(w, TRUE);
  gtk_window_set_skip_pager_hint(w, TRUE);
  gtk_window_set_keep_above(w, TRUE);
  gtk_window_set_accept_focus(w, FALSE);
  gtk_window_set_focus_on_map(w, FALSE);
  use_transparent_visual(window_);
  set_click_through(window_, true);
  // No window manager frames it (a frame would take the clicks), moves it or lists it.
  keep_on_top(window_, kScreenTier);
  g_signal_connect(window_, "draw", G_CALLBACK(&PaintedWindow::on_draw), this);
  // A window manager stacks a window it maps where it likes (on top of its layer): once it
  // is mapped, it goes back below the window it is kept below.
  g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<PaintedWindow*>(data)->restack();
                     return FALSE;
                   }),
                   this);
}

PaintedWindow::~PaintedWindow() {
  release_above();
  shared_.reset();
  gc_.reset();
  gtk_widget_destroy(window_);
}

int PaintedWindow::on_draw(GtkWidget*, cairo_t* cr, void* data) {
  auto* self = static_cast<PaintedWindow*>(data);
  if (self->paint_) self->paint_(cr);
  return TRUE;
}

void PaintedWindow::place(int x, int y, int width, int height) {
  x_ = x;
  y_ = y;
  gtk_widget_set_size_request(window_, width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  gtk_window_move(GTK_WINDOW(window_), x, y);
}

void PaintedWindow::show() {
  if (!gtk_widget_get_visible(window_)) {
    gtk_widget_show(window_);
    gtk_window_move(GTK_WINDOW(window_), x_, y_);
    restack();
  } else {
    map_again(window_);
  }
  gtk_widget_queue_draw(window_);
}

void PaintedWindow::hide() {
  if (gtk_widget_get_visible(window_)) gtk_widget_hide(window_);
}

bool PaintedWindow::visible() const { return gtk_widget_get_visible(window_); }

bool PaintedWindow::mapped() const { return gtk_widget_get_mapped(window_); }

void PaintedWindow::redraw() { gtk_widget_queue_draw(window_); }

bool PaintedWindow::direct_target(unsigned long& drawable, void*& gc) {
  GdkWindow* g = gtk_widget_get_window(window_);
  if (!g || !gtk_widget_get_mapped(window_) || !GDK_IS_X11_WINDOW(g) ||
      gdk_visual_get_depth(gdk_window_get_visual(g)) != 32) {
    redraw();
    return false;
  }
  Display* dpy = GDK_WINDOW_XDISPLAY(g);
  const ::Window xid = GDK_WINDOW_XID(g);
  if (gc_ && gc_drawable_ != xid) gc_.reset();
  if (!gc_) {
    gc_ = XGc(dpy, XCreateGC(dpy, xid, 0, nullptr));
    gc_drawable_ = xid;
  }
  drawable = xid;
  gc = gc_.get();
  return true;
}

void PaintedWindow::put(cairo_surface_t* image, int x, int y, int width, int height) {
  if (!image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32) {
    redraw();
    return;
  }
  const int iw = cairo_image_surface_get_width(image);
  const int ih = cairo_image_surface_get_height(image);
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(iw, x + width), y1 = std::min(ih, y + height);
  if (x1 <= x0 || y1 <= y0) return;
  unsigned long drawable = 0;
  void* gc = nullptr;
  if (!direct_target(drawable, gc)) return;
  cairo_surface_flush(image);
  Display* dpy = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(window_));
  const unsigned char* pixels = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);

  if (shared_ && (shared_->image->width != iw || shared_->image->height != ih)) shared_.reset();
  if (!shared_ && !no_shared_) {
    shared_ = XSharedImage::make(gtk_widget_get_window(window_), iw, ih);
    no_shared_ = !shared_;
  }
  if (shared_ && !shared_->pending) {
    const int bpl = shared_->image->bytes_per_line;
    for (int row = y0; row < y1; ++row)
      std::memcpy(shared_->image->data + std::ptrdiff_t(row) * bpl + std::ptrdiff_t(x0) * 4,
                  pixels + std::ptrdiff_t(row) * stride + std::ptrdiff_t(x0) * 4, std::size_t(x1 - x0) * 4);
    XShmPutImage(dpy, drawable, static_cast<GC>(gc), shared_->image, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
                 static_cast<unsigned>(y1 - y0), True);
    shared_->pending = true;
    return;
  }

  // The surface's own memory, described to Xlib: premultiplied ARGB in 32-bit words of the
  // machine's byte order, as a 32-bit TrueColor visual holds it.
  XImage xi{};
  xi.width = iw;
  xi.height = ih;
  xi.format = ZPixmap;
  xi.data = reinterpret_cast<char*>(const_cast<unsigned char*>(pixels));
  xi.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  xi.bitmap_unit = 32;
  xi.bitmap_bit_order = xi.byte_order;
  xi.bitmap_pad = 32;
  xi.depth = 32;
  xi.bytes_per_line = stride;
  xi.bits_per_pixel = 32;
  xi.red_mask = 0xff0000;
  xi.green_mask = 0xff00;
  xi.blue_mask = 0xff;
  if (!XInitImage(&xi)) {
    redraw();
    return;
  }
  XPutImage(dpy, drawable, static_cast<GC>(gc), &xi, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
            static_cast<unsigned>(y1 - y0));
}

void PaintedWindow::fill(double r, double g, double b, double a) {
  unsigned long drawable = 0;
  void* gc = nullptr;
  if (!direct_target(drawable, gc)) return;
  // Premultiplied and rounded as cairo rounds a colour: to 16 bits a channel, then the top 8.
  const auto clamp01 = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
  a = clamp01(a);
  const auto byte = [](double v) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(v * 65535.0 + 0.5) >> 8);
  };
  const std::uint32_t pixel =
      byte(a) << 24 | byte(clamp01(r) * a) << 16 | byte(clamp01(g) * a) << 8 | byte(clamp01(b) * a);
  Display* dpy = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(window_));
  GdkWindow* w = gtk_widget_get_window(window_);
  const int scale = gdk_window_get_scale_factor(w);
  XSetForeground(dpy, static_cast<GC>(gc), pixel);
  XFillRectangle(dpy, drawable, static_cast<GC>(gc), 0, 0, static_cast<unsigned>(gdk_window_get_width(w) * scale),
                 static_cast<unsigned>(gdk_window_get_height(w) * scale));
}

void PaintedWindow::flush() {
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

void PaintedWindow::restack() {
  if (!above_) return;
  GdkWindow* sibling = gtk_widget_get_window(above_);
  GdkWindow* own = gtk_widget_get_window(window_);
  if (sibling && own) gdk_window_restack(own, sibling, FALSE);
}

void PaintedWindow::keep_below(GtkWidget* above) {
  release_above();
  above_ = above;
  follow_ = false;
  // Among the windows kept on top it takes its place right under `above`; under any other
  // window it is stacked by hand, and no longer raised with the kept ones.
  if (!keep_on_top_below(window_, above_)) release_from_top(window_);
  g_signal_connect_after(above_, "map", G_CALLBACK(&PaintedWindow::on_above_map), this);
  g_signal_connect(above_, "destroy", G_CALLBACK(&PaintedWindow::on_above_destroy), this);
  restack();
}

void PaintedWindow::follow(GtkWidget* above, int dx, int dy) {
  keep_below(above);
  follow_ = true;
  dx_ = dx;
  dy_ = dy;
  g_signal_connect_after(above_, "unmap", G_CALLBACK(&PaintedWindow::on_above_unmap), this);
  // The window may also be unmapped and mapped again by someone else (a window manager, a
  // tool): GTK then only hears of it from the display server.
  g_signal_connect(above_, "unmap-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
                     on_above_unmap(w, data);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(above_, "map-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
                     on_above_map(w, data);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(above_, "configure-event", G_CALLBACK(&PaintedWindow::on_above_configure), this);
  track_above();
  if (gtk_widget_get_mapped(above_)) show();
}

void PaintedWindow::track_above() {
  GdkWindow* g = gtk_widget_get_window(above_);
  if (!g) return;
  int x = 0, y = 0;
  gdk_window_get_origin(g, &x, &y);
  x_ = x + dx_;
  y_ = y + dy_;
  gtk_window_move(GTK_WINDOW(window_), x_, y_);
}

int PaintedWindow::on_above_configure(GtkWidget*, void*, void* data) {
  auto* self = static_cast<PaintedWindow*>(data);
  self->track_above();
  self->restack();
  return FALSE;
}

void PaintedWindow::on_above_map(GtkWidget* above, void* data) {
  auto* self = static_cast<PaintedWindow*>(data);
  // The display server's report of a map can come after the toolkit has hidden the window
  // again (held hidden as it first showed, say): that window stays hidden, and so does
  // what follows it.
  if (!gtk_widget_get_mapped(above)) return;
  if (self->follow_) {
    self->track_above();
    self->show();
  }
  self->restack();
}

void PaintedWindow::on_above_unmap(GtkWidget*, void* data) {
  auto* self = static_cast<PaintedWindow*>(data);
  if (self->follow_) self->hide();
}

void PaintedWindow::on_above_destroy(GtkWidget*, void* data) {
  auto* self = static_cast<PaintedWindow*>(data);
  // What lies below a window belongs to it: it goes when that window goes.
  self->above_ = nullptr;
  self->follow_ = false;
  self->hide();
}

void PaintedWindow::release_above() {
  if (above_) g_signal_handlers_disconnect_by_data(above_, this);
  above_ = nullptr;
  follow_ = false;
}

}  // namespace shell
