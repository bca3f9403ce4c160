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
// the connection. One put at a time: until the server reports the last one done, put()
// sends the pixels the ordinary way.
struct XSharedImage {
  Display* dpy = nullptr;
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  bool pending = false;

  ~XSharedImage() {
    std::erase(all(), this);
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

  // The server's reports that a shared put is done, taken out of GDK's events.
  static void watch_completions(Display* dpy) {
    static int completion = -1;
    if (completion >= 0) return;
    completion = XShmGetEventBase(dpy) + ShmCompletion;
    gdk_window_add_filter(
        nullptr,
        +[](GdkXEvent* xevent, GdkEvent*, gpointer data) -> GdkFilterReturn {
          const auto* ev = static_cast<const XEvent*>(xevent);
          if (ev->type != *static_cast<int*>(data)) return GDK_FILTER_CONTINUE;
          const auto* done = reinterpret_cast<const XShmCompletionEvent*>(ev);
          for (XSharedImage* s : all())
            if (s->info.shmseg == done->shmseg) s->pending = false;
          return GDK_FILTER_REMOVE;
        },
        &completion);
  }
};

}  // namespace shell
