#pragma once
// One translucent colour over the whole screen drawn as a Wayland layer surface by a helper
// program, for an X11 program in a session whose compositor lets no X window pass clicks on
// to the Wayland windows below it.
//
// KWin (5.27, with Debian 12's Xwayland 22.1) picks the surface under the pointer by its
// Wayland input region, and Xwayland gives each X window's surface a region as large as the
// window whatever its input shape: there a click-through X window over the screen takes
// every click meant for a Wayland window. A layer surface of the session's own, with an
// empty input region, passes them all.
//
// The helper is a child of this process alone: it reads colours from one end of a socket
// pair the other end of which only this object holds, ends when that end closes (and when
// the thread that started it ends), and is told nothing from outside.
//
// Main thread only (the GTK event loop).
#include <functional>
#include <string>

#include "shell/colour.h"

namespace shell {

// True when the program runs under Xwayland in a Wayland session (WAYLAND_DISPLAY set) whose
// window manager is KWin (the name on _NET_SUPPORTING_WM_CHECK's window).
bool kwin_under_xwayland();

class WaylandTint {
 public:
  // Starts `helper` (a path). `on_ready` runs once its surface shows ("ready" on a line);
  // `on_failed` runs, once, with the reason, when it could not start or ends (before or
  // after it was ready; ending before, the last line it wrote is the reason); after it the
  // object does nothing more.
  WaylandTint(const std::string& helper, std::function<void()> on_ready,
              std::function<void(const std::string& reason)> on_failed);
  // Closes the socket, which ends the helper.
  ~WaylandTint();
  WaylandTint(const WaylandTint&) = delete;
  WaylandTint& operator=(const WaylandTint&) = delete;

  // The colour shown (straight alpha); transparent while not shown.
  void set_colour(Rgba colour);
  void set_shown(bool shown);
  bool ready() const { return ready_; }

 private:
  static int on_readable(int fd, unsigned condition, void* self);
  void send();
  void fail(const std::string& reason);
  void fail_later(std::string reason);

  int socket_ = -1;
  unsigned watch_ = 0;
  bool ready_ = false;
  bool shown_ = true;
  Rgba colour_;
  std::string from_helper_;
  std::string start_error_;
  std::function<void()> on_ready_;
  std::function<void(const std::string&)> on_failed_;
};

}  // namespace shell
