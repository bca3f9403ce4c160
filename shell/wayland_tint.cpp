#include "shell/wayland_tint.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "shell/stacking.h"

namespace shell {
namespace {

// The window manager's name, as _NET_SUPPORTING_WM_CHECK's window gives it; empty without one.
std::string window_manager_name(GdkDisplay* display) {
  Display* dpy = GDK_DISPLAY_XDISPLAY(display);
  const ::Window root = DefaultRootWindow(dpy);
  auto window_property = [&](::Window w, const char* name, Atom type, auto&& use) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(display);
    const int rc = XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1024, False, type, &actual, &format,
                                      &count, &after, &data);
    const bool failed = gdk_x11_display_error_trap_pop(display) != 0 || rc != Success;
    if (!failed && data && actual == type) use(data, format, count);
    if (data) XFree(data);
  };
  ::Window check = None;
  window_property(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, [&](unsigned char* data, int format, unsigned long n) {
    if (format == 32 && n == 1) check = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
  });
  std::string name;
  if (check == None) return name;
  window_property(check, "_NET_WM_NAME", XInternAtom(dpy, "UTF8_STRING", False),
                  [&](unsigned char* data, int format, unsigned long n) {
                    if (format == 8) name.assign(reinterpret_cast<const char*>(data), n);
                  });
  return name;
}

// In the helper, between fork and exec: it ends when the thread that started it ends.
void helper_setup(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

}  // namespace

bool kwin_under_xwayland() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) return false;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display) || !default_display_on_xwayland()) return false;
  return window_manager_name(display) == "KWin";
}

WaylandTint::WaylandTint(const std::string& helper, std::function<void()> on_ready,
                         std::function<void(const std::string& reason)> on_failed)
    : on_ready_(std::move(on_ready)), on_failed_(std::move(on_failed)) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    fail_later(fmt::format("no socket pair: {}", std::strerror(errno)));
    return;
  }
  char* argv[] = {const_cast<char*>(helper.c_str()), nullptr};
  GError* error = nullptr;
  GPid pid = 0;
  // The helper's standard input and output are its end of the pair. Its standard error goes
  // nowhere: why it could not show comes back on the socket and is said once by the owner,
  // without the toolkit's own warnings about the same.
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const gboolean started = g_spawn_async_with_fds(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, &helper_setup,
                                                  nullptr, &pid, ends[1], ends[1], quiet, &error);
  if (quiet >= 0) close(quiet);
  close(ends[1]);
  if (!started) {
    close(ends[0]);
    fail_later(error ? error->message : "it did not start");
    g_clear_error(&error);
    return;
  }
  g_child_watch_add(
      pid, [](GPid ended, gint, gpointer) { g_spawn_close_pid(ended); }, nullptr);
  socket_ = ends[0];
  fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
  watch_ = g_unix_fd_add(socket_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                         reinterpret_cast<GUnixFDSourceFunc>(&WaylandTint::on_readable), this);
}

WaylandTint::~WaylandTint() {
  if (watch_) g_source_remove(watch_);
  if (socket_ >= 0) close(socket_);
}

int WaylandTint::on_readable(int fd, unsigned, void* self) {
  auto* t = static_cast<WaylandTint*>(self);
  char buffer[256];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
  if (n <= 0) {
    t->watch_ = 0;
    // Before it showed, the helper's last line says why it could not.
    std::string why = t->ready_ ? "it ended" : "it ended before its surface showed";
    if (!t->ready_) {
      std::string said = t->from_helper_;
      while (!said.empty() && said.back() == '\n') said.pop_back();
      said = said.substr(said.find_last_of('\n') + 1);
      if (!said.empty()) why = said;
    }
    t->fail(why);
    return G_SOURCE_REMOVE;
  }
  t->from_helper_.append(buffer, static_cast<std::size_t>(n));
  if (!t->ready_ && t->from_helper_.find("ready\n") != std::string::npos) {
    t->ready_ = true;
    if (t->on_ready_) t->on_ready_();
  }
  if (t->from_helper_.size() > 4096) t->from_helper_.clear();
  return G_SOURCE_CONTINUE;
}

void WaylandTint::set_colour(Rgba colour) {
  colour_ = colour;
  send();
}

void WaylandTint::set_shown(bool shown) {
  shown_ = shown;
  send();
}

void WaylandTint::send() {
  if (socket_ < 0) return;
  const Rgba c = shown_ ? colour_ : Rgba{};
  const std::string line = fmt::format("{:.6f} {:.6f} {:.6f} {:.6f}\n", c.r, c.g, c.b, c.a);
  // A line of a few dozen bytes into a socket the helper keeps reading: it goes whole or,
  // with the helper gone, not at all (its end is told by on_readable).
  (void)::send(socket_, line.data(), line.size(), MSG_NOSIGNAL);
}

void WaylandTint::fail_later(std::string reason) {
  // Told from the event loop: the owner may drop this object in on_failed, which it cannot
  // while it is still building it.
  start_error_ = std::move(reason);
  watch_ = g_idle_add(
      [](gpointer self) {
        auto* t = static_cast<WaylandTint*>(self);
        t->watch_ = 0;
        t->fail(t->start_error_);
        return G_SOURCE_REMOVE;
      },
      this);
}

void WaylandTint::fail(const std::string& reason) {
  if (watch_) g_source_remove(watch_);
  watch_ = 0;
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  ready_ = false;
  if (auto failed = std::move(on_failed_)) {
    on_failed_ = nullptr;
    failed(std::string(reason));
  }
}

}  // namespace shell
