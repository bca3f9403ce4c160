/* Prints facts about an X window that the command-line tools do not show:
 *   xprobe input-shape <id>   number of input-shape rectangles ("0" = click-through)
 *   xprobe stack <id> <other> "above" when the window sits above the other one in the
 *                             root window's stacking order, else "below"
 *   xprobe grab <keysym>      grabs Control+<keysym> on the root window (with and without
 *                             NumLock) and holds it until killed, as another program would
 *   xprobe pixel <x> <y>      the screen's pixel there as "r g b", read from the root window
 *                             (which holds what the compositor shows) in a millisecond or so */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>
#include <X11/extensions/shape.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
