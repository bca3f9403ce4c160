/* Prints facts about an X window that the command-line tools do not show:
 *   xprobe input-shape <id>   number of input-shape rectangles ("0" = click-through)
 *   xprobe stack <id> <other> "above" when the window sits above the other one in the
 *                             root window's stacking order, else "below"
 *   xprobe grab <keysym>      grabs Control+<keysym> on the root window (with and without
 *                             NumLock) and holds it until killed, as another program would
 *   xprobe composited         "yes" when a compositing manager holds the screen's
 *                             _NET_WM_CM_S<n> selection, else "no"
 *   xprobe delete <id>        asks the window to close as a window manager does when its
 *                             close button is pressed (a WM_DELETE_WINDOW client message);
 *                             fails when the window does not take part in that protocol
 *   xprobe lower <id>         asks for the window to go under its siblings (a window
 *                             manager lowers it within its layer)
 *   xprobe watch <x> <y> <ms> reads one screen pixel about every 2 ms for <ms> milliseconds
 *                             and prints "<t_ms> <r> <g> <b>" for the first reading and for
 *                             every change (t from the start, monotonic clock)
 *   xprobe wait-pixel <x> <y> <r> <g> <b> <tolerance> <since-ns> <timeout-ms>
 *                             reads the screen's pixel at x,y until each channel is within
 *                             the tolerance of r g b; prints the milliseconds from since-ns
 *                             (wall clock, as `date +%s%N` gives it) to the reading that
 *                             matched, and the pixel; after timeout-ms from since-ns prints
 *                             "timeout" and the last pixel and exits with 1
 *   xprobe pixel <x> <y>      the screen's pixel there as "r g b", read from the root window
 *                             (which holds what the compositor shows) in a millisecond or so
 *   xprobe clicks <rrggbb>    maps an ordinary 800x600 top-level window titled "clicks" of that
 *                             one colour and runs until killed; prints "window <id>" once it
 *                             is mapped, then "presses <n>" after each button press it gets
 *                             (so a test sees whether a click reached a window under the
 *                             overlay)
 *   xprobe backdrop <rrggbb>  maps a window of that one colour over the whole screen as a
 *                             desktop's background window (_NET_WM_WINDOW_TYPE_DESKTOP), which
 *                             a window manager keeps under every other window, undecorated and
 *                             in place; prints "window <id>" once it is mapped and runs until
 *                             killed, covering the whole screen again whenever its size changes
 *   xprobe managed <ms>       maps a small window and waits until a window manager manages it
 *                             (sets its WM_STATE), asking again each second; prints how many
 *                             asks it took, or "timeout" after <ms> and exits with 1
 *   xprobe activate <id>      asks for the window to be raised and activated, as a task bar
 *                             does (a raise request and a _NET_ACTIVE_WINDOW message)
 *   xprobe fullscreen <id>    asks the window manager to make the window full screen (a
 *                             _NET_WM_STATE message adding _NET_WM_STATE_FULLSCREEN)
 *   xprobe minimize <id>      asks the window manager to minimise the window as a frame's
 *                             button does (an ICCCM WM_CHANGE_STATE message to IconicState),
 *                             then to keep it above others (a _NET_WM_STATE message adding
 *                             _NET_WM_STATE_ABOVE): once _NET_WM_STATE_ABOVE shows, the window
 *                             manager has handled the first request too
 *   xprobe maps               prints "ready" once it listens, then "map <id> <name>" for each
 *                             window mapped on the root window from then on (a frame's or an
 *                             unmanaged window's; the name as it is when the map is seen, "-"
 *                             for none) and runs until killed */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>
#include <X11/extensions/shape.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

/* With a compositing manager the root window holds what the screen shows. */
static int watch(Display* d, int x, int y, double total_ms) {
  Window root = DefaultRootWindow(d);
  const double start = now_ms();
  long last = -1;
  for (double t = 0; t <= total_ms; t = now_ms() - start) {
    XImage* img = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 6;
    const long px = (long)(XGetPixel(img, 0, 0) & 0xffffff);
    XDestroyImage(img);
    if (px != last) {
      printf("%.1f %ld %ld %ld\n", t, (px >> 16) & 0xff, (px >> 8) & 0xff, px & 0xff);
      fflush(stdout);
      last = px;
    }
    struct timespec pause = {0, 2 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  return 0;
}

static double wall_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static int channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  return (int)((pixel & mask) >> __builtin_ctzl(mask));
}

static Window toplevel_of(Display* d, Window w) {
  Window root, parent, *kids;
  unsigned n;
  for (;;) {
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return w;
    if (kids) XFree(kids);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

/* An unmapped top-level window at 0,0 of one colour ("rrggbb" or "#rrggbb"), named and
 * classed for tools that list windows, in the normal state, taking focus when `input`. */
static Window coloured_window(Display* d, const char* colour, int width, int height, long events, const char* name,
                              const char* class_name, Bool input) {
  XSetWindowAttributes a;
  memset(&a, 0, sizeof a);
  a.background_pixel = strtoul(colour[0] == '#' ? colour + 1 : colour, NULL, 16);
  a.event_mask = events;
  Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, (unsigned)width, (unsigned)height, 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
  XStoreName(d, w, name);
  XClassHint cls = {(char*)name, (char*)class_name};
  XSetClassHint(d, w, &cls);
  XWMHints hints;
  memset(&hints, 0, sizeof hints);
  hints.flags = InputHint | StateHint;
  hints.input = input;
  hints.initial_state = NormalState;
  XSetWMHints(d, w, &hints);
  return w;
}

/* A client message to the root window as the EWMH asks of pagers and task bars (source
 * indication 2: a user's request, which focus-stealing prevention lets through). */
static void send_root_message(Display* d, Window w, const char* type, long l0, long l1, long l2) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, type, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = 2;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

static int clicks(Display* d, const char* colour) {
  Window w = coloured_window(d, colour, 800, 600, ButtonPressMask | StructureNotifyMask, "clicks", "Clicks", True);
  Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, w, &del, 1);
  XMapWindow(d, w);
  long presses = 0;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify && e.xmap.window == w) {
      printf("window 0x%lx\n", (unsigned long)w);
      fflush(stdout);
    } else if (e.type == ButtonPress) {
      printf("presses %ld\n", ++presses);
      fflush(stdout);
    } else if (e.type == ClientMessage && (Atom)e.xclient.data.l[0] == del) {
      return 0;
    }
  }
}

_Noreturn static void backdrop(Display* d, const char* colour) {
  const int s = DefaultScreen(d);
  Window w = coloured_window(d, colour, DisplayWidth(d, s), DisplayHeight(d, s), StructureNotifyMask, "backdrop",
                             "Backdrop", False);
  Atom desktop = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  (unsigned char*)&desktop, 1);
  XSizeHints size;
  memset(&size, 0, sizeof size);
  size.flags = USPosition | USSize;
  size.width = DisplayWidth(d, s);
  size.height = DisplayHeight(d, s);
  XSetWMNormalHints(d, w, &size);
  /* The root window's size is the screen's. */
  XSelectInput(d, DefaultRootWindow(d), StructureNotifyMask);
  XMapWindow(d, w);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify && e.xmap.window == w) {
      printf("window 0x%lx\n", (unsigned long)w);
      fflush(stdout);
    } else if (e.type == ConfigureNotify && e.xconfigure.window == DefaultRootWindow(d)) {
      XMoveResizeWindow(d, w, 0, 0, (unsigned)e.xconfigure.width, (unsigned)e.xconfigure.height);
      XFlush(d);
    }
  }
}

/* A window manager that has just announced itself may not yet manage a window mapped then
 * (openbox drops some map requests while it starts up): a test waits for this first. */
static int managed(Display* d, double timeout_ms) {
  XSetWindowAttributes a;
  memset(&a, 0, sizeof a);
  a.event_mask = PropertyChangeMask;
  Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 16, 16, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWEventMask, &a);
  XStoreName(d, w, "window manager probe");
  Atom wm_state = XInternAtom(d, "WM_STATE", False);
  const double start = now_ms();
  int asks = 0;
  double last_ask = -1e9;
  for (;;) {
    const double now = now_ms();
    if (now - start > timeout_ms) {
      printf("timeout after %d asks\n", asks);
      return 1;
    }
    if (now - last_ask >= 1000) {
      XUnmapWindow(d, w);
      XMapWindow(d, w);
      XFlush(d);
      asks++;
      last_ask = now;
    }
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = NULL;
    if (XGetWindowProperty(d, w, wm_state, 0, 2, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
            Success &&
        type != None) {
      if (data) XFree(data);
      XDestroyWindow(d, w);
      XSync(d, False);
      printf("managed after %d asks\n", asks);
      return 0;
    }
    if (data) XFree(data);
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
}

static int ignore_x_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

_Noreturn static void maps(Display* d) {
  XSetErrorHandler(ignore_x_error);
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != MapNotify) continue;
    char* name = NULL;
    /* A window destroyed meanwhile has no name to fetch. */
    if (!XFetchName(d, e.xmap.window, &name)) name = NULL;
    printf("map 0x%lx %s\n", (unsigned long)e.xmap.window, name ? name : "-");
    fflush(stdout);
    if (name) XFree(name);
  }
}

static int probe(Display* d, int argc, char** argv) {
  if (strcmp(argv[1], "composited") == 0) {
    char name[32];
    snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(d));
    printf("%s\n", XGetSelectionOwner(d, XInternAtom(d, name, False)) != None ? "yes" : "no");
    return 0;
  }
  if (strcmp(argv[1], "maps") == 0) maps(d);
  if (argc < 3) return 2;
  if (strcmp(argv[1], "clicks") == 0) return clicks(d, argv[2]);
  if (strcmp(argv[1], "managed") == 0) return managed(d, atof(argv[2]));
  if (strcmp(argv[1], "backdrop") == 0) backdrop(d, argv[2]);
  if (strcmp(argv[1], "activate") == 0) {
    Window w = (Window)strtoul(argv[2], NULL, 0);
    XRaiseWindow(d, w);
    send_root_message(d, w, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
    XSync(d, False);
    return 0;
  }
  if (strcmp(argv[1], "fullscreen") == 0) {
    Window w = (Window)strtoul(argv[2], NULL, 0);
    send_root_message(d, w, "_NET_WM_STATE", 1 /* add */, (long)XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False), 0);
    XSync(d, False);
    return 0;
  }
  if (strcmp(argv[1], "minimize") == 0) {
    Window w = (Window)strtoul(argv[2], NULL, 0);
    send_root_message(d, w, "WM_CHANGE_STATE", IconicState, 0, 0);
    send_root_message(d, w, "_NET_WM_STATE", 1 /* add */, (long)XInternAtom(d, "_NET_WM_STATE_ABOVE", False), 0);
    XSync(d, False);
    return 0;
  }
  if (strcmp(argv[1], "lower") == 0) {
    XLowerWindow(d, (Window)strtoul(argv[2], NULL, 0));
    XSync(d, False);
    return 0;
  }
  if (strcmp(argv[1], "watch") == 0 && argc == 5) return watch(d, atoi(argv[2]), atoi(argv[3]), atof(argv[4]));
  if (strcmp(argv[1], "pixel") == 0 && argc == 4) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), atoi(argv[2]), atoi(argv[3]), 1, 1, AllPlanes, ZPixmap);
    if (!image) return 4;
    unsigned long v = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    printf("%lu %lu %lu\n", (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
    return 0;
  }
  Window w = (Window)strtoul(argv[2], NULL, 0);
  if (strcmp(argv[1], "input-shape") == 0) {
    int count = 0, ordering = 0;
    XRectangle* r = XShapeGetRectangles(d, w, ShapeInput, &count, &ordering);
    if (r) XFree(r);
    printf("%d\n", count);
    return 0;
  }
  if (strcmp(argv[1], "stack") == 0 && argc == 4) {
    Window root, parent, *kids;
    unsigned n;
    Window top = toplevel_of(d, w);
    Window other = toplevel_of(d, (Window)strtoul(argv[3], NULL, 0));
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return 4;
    /* children are listed bottom to top */
    int at = -1, other_at = -1;
    for (unsigned i = 0; i < n; i++) {
      if (kids[i] == top) at = (int)i;
      if (kids[i] == other) other_at = (int)i;
    }
    printf("%s\n", at > other_at ? "above" : "below");
    if (kids) XFree(kids);
    return 0;
  }
  if (strcmp(argv[1], "delete") == 0) {
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    Atom* listed = NULL;
    int n = 0, found = 0;
    if (XGetWMProtocols(d, w, &listed, &n)) {
      for (int i = 0; i < n; i++) found = found || listed[i] == del;
      XFree(listed);
    }
    if (!found) return 6;
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)del;
    e.xclient.data.l[1] = CurrentTime;
    if (!XSendEvent(d, w, False, NoEventMask, &e)) return 7;
    XSync(d, False);
    return 0;
  }
  if (strcmp(argv[1], "grab") == 0) {
    KeySym sym = XStringToKeysym(argv[2]);
    KeyCode code = XKeysymToKeycode(d, sym);
    if (!code) return 5;
    unsigned mods[] = {ControlMask, ControlMask | Mod2Mask};
    for (int i = 0; i < 2; i++)
      XGrabKey(d, code, mods[i], DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    printf("grabbed\n");
    fflush(stdout);
    for (;;) {
      XEvent e;
      XNextEvent(d, &e);
    }
  }
  if (strcmp(argv[1], "wait-pixel") == 0 && argc == 10) {
    int x = atoi(argv[2]), y = atoi(argv[3]), tolerance = atoi(argv[7]);
    int want[3] = {atoi(argv[4]), atoi(argv[5]), atoi(argv[6])};
    double since = strtod(argv[8], NULL) / 1e6, timeout = strtod(argv[9], NULL);
    int got[3] = {-1, -1, -1};
    for (;;) {
      XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
      double now = wall_ms();
      if (img) {
        unsigned long p = XGetPixel(img, 0, 0);
        got[0] = channel(p, img->red_mask);
        got[1] = channel(p, img->green_mask);
        got[2] = channel(p, img->blue_mask);
        XDestroyImage(img);
        int close = 1;
        for (int i = 0; i < 3; i++) close &= abs(got[i] - want[i]) <= tolerance;
        if (close) {
          printf("%.0f %d %d %d\n", now - since, got[0], got[1], got[2]);
          return 0;
        }
      }
      if (now - since > timeout) {
        printf("timeout %d %d %d\n", got[0], got[1], got[2]);
        return 1;
      }
      struct timespec pause = {0, 10 * 1000 * 1000};
      nanosleep(&pause, NULL);
    }
  }
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 3;
  /* Closed on every way out (the probes that run until killed aside): in the sanitizer
   * build the leak check at exit would report the connection. */
  const int rc = probe(d, argc, argv);
  XCloseDisplay(d);
  return rc;
}
