/* Prints facts about an X window that the command-line tools do not show:
 *   xprobe input-shape <id>   number of input-shape rectangles ("0" = click-through)
 *   xprobe stack <id> <other> "above" when the window sits above the other one in the
 *                             root window's stacking order, else "below"
 *   xprobe grab <keysym>      grabs Control+<keysym> on the root window (with and without
 *                             NumLock) and holds it until killed, as another program would
 *   xprobe lower <id>         asks for the window to go under its siblings (a window
 *                             manager lowers it within its layer)
 *   xprobe watch <x> <y> <ms> reads one screen pixel about every 2 ms for <ms> milliseconds
 *                             and prints "<t_ms> <r> <g> <b>" for the first reading and for
 *                             every change (t from the start, monotonic clock) */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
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

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 3;
  if (strcmp(argv[1], "lower") == 0) {
    XLowerWindow(d, (Window)strtoul(argv[2], NULL, 0));
    XSync(d, False);
    return 0;
  }
  if (strcmp(argv[1], "watch") == 0 && argc == 5) return watch(d, atoi(argv[2]), atoi(argv[3]), atof(argv[4]));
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
  return 2;
}
