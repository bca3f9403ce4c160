#pragma once
// The X shared memory behind a painted window's puts (shell/painted_window.h). Main thread
// only.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace shell {

// An image in memory shared with the X server, as large as the window: put() copies the
// changed rectangle into it and the server reads it from there, so no pixels go through
// the connection. One put at a time: until the server is known to have done the last one,
// put() sends the pixels the ordinary way.
//
// The server does the requests of one connection in order, so one report that a later put
// is done says that every earlier one is: puts ask for none, and a flush asks once for all
// the puts it sends (confirm()), with a put of one pixel into a pixmap of our own that no
// compositor watches. A report once per frame rather than one per window keeps the server
// from writing to this program, and this program from waking, for each window.
struct XSharedImage {
  Display* dpy = nullptr;
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  unsigned long put_serial = 0;    // the request of the last put that reads the memory; 0 once done
  unsigned long asked_serial = 0;  // the request of the last report asked for with it
  Pixmap marker = 0;               // a pixel of our own to ask for a report with, and its context
  GC marker_gc = nullptr;

  // True while the server may still read the memory for the last put.
  bool busy() {
    if (put_serial != 0 && LastKnownRequestProcessed(dpy) >= put_serial) put_serial = 0;
    return put_serial != 0;
  }

  // Sends the rectangle of the memory to the same place in `drawable`.
  void put(Drawable drawable, GC gc, int x, int y, unsigned width, unsigned height) {
    put_serial = NextRequest(dpy);
    XShmPutImage(dpy, drawable, gc, image, x, y, x, y, width, height, False);
  }

  // Asks the server to report once the puts sent so far are done: nothing when none waits
  // for a report or one was already asked for after the last of them.
  static void confirm() {
    XSharedImage* last = nullptr;
    for (XSharedImage* s : all())
      if (s->busy() && (!last || s->put_serial > last->put_serial)) last = s;
    if (!last || last->asked_serial > last->put_serial) return;
    if (!last->marker) {
      // Of the image's depth: a put into a drawable of another depth is refused.
      last->marker =
          XCreatePixmap(last->dpy, DefaultRootWindow(last->dpy), 1, 1, static_cast<unsigned>(last->image->depth));
      last->marker_gc = XCreateGC(last->dpy, last->marker, 0, nullptr);
    }
    last->asked_serial = NextRequest(last->dpy);
    XShmPutImage(last->dpy, last->marker, last->marker_gc, last->image, 0, 0, 0, 0, 1, 1, True);
  }

  ~XSharedImage() {
    std::erase(all(), this);
    if (marker_gc) XFreeGC(dpy, marker_gc);
    if (marker) XFreePixmap(dpy, marker);
    if (info.shmaddr) {
      XShmDetach(dpy, &info);
      shmdt(info.shmaddr);
    }
    if (image) {
      image->data = nullptr;  // the shared memory, not Xlib's
      XDestroyImage(image);
    }
  }

  static std::vector<XSharedImage*>& all() {
    static std::vector<XSharedImage*> images;
    return images;
  }

  // Null when the display cannot share memory with this process.
  static std::unique_ptr<XSharedImage> make(GdkWindow* window, int width, int height) {
    GdkDisplay* display = gdk_window_get_display(window);
    Display* dpy = GDK_DISPLAY_XDISPLAY(display);
    if (!XShmQueryExtension(dpy)) return nullptr;
    auto shared = std::make_unique<XSharedImage>();
    shared->dpy = dpy;
    Visual* visual = gdk_x11_visual_get_xvisual(gdk_window_get_visual(window));
    shared->image = XShmCreateImage(dpy, visual, 32, ZPixmap, nullptr, &shared->info, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height));
    if (!shared->image) return nullptr;
    const std::size_t size = static_cast<std::size_t>(shared->image->bytes_per_line) * static_cast<std::size_t>(height);
    shared->info.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shared->info.shmid < 0) return nullptr;
    void* addr = shmat(shared->info.shmid, nullptr, 0);
    if (reinterpret_cast<std::intptr_t>(addr) == -1) {  // shmat's failure, (void*)-1
      shmctl(shared->info.shmid, IPC_RMID, nullptr);
      return nullptr;
    }
    shared->info.shmaddr = shared->image->data = static_cast<char*>(addr);
    shared->info.readOnly = True;
    gdk_x11_display_error_trap_push(display);
    XShmAttach(dpy, &shared->info);
    const int error = gdk_x11_display_error_trap_pop(display);  // waits for the server's answer
    // Gone once both sides let go of it.
    shmctl(shared->info.shmid, IPC_RMID, nullptr);
    if (error != 0) {
      shmdt(shared->info.shmaddr);
      shared->info.shmaddr = nullptr;
      return nullptr;
    }
    watch_completions(dpy);
    all().push_back(shared.get());
    return shared;
  }

  // The server's reports that a shared put is done, taken out of GDK's events: reading one
  // is all it takes (Xlib then knows the server has done every request up to it).
  static void watch_completions(Display* dpy) {
    static int completion = -1;
    if (completion >= 0) return;
    completion = XShmGetEventBase(dpy) + ShmCompletion;
    gdk_window_add_filter(
        nullptr,
        +[](GdkXEvent* xevent, GdkEvent*, gpointer data) -> GdkFilterReturn {
          const auto* ev = static_cast<const XEvent*>(xevent);
          return ev->type == *static_cast<int*>(data) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
        },
        &completion);
  }
};

}  // namespace shell
