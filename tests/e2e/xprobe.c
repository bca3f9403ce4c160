/* Prints facts about an X window that the command-line tools do not show:
 *   xprobe input-shape <id>   number of input-shape rectangles ("0" = click-through)
 *   xprobe stack <id>         "above" when the window sits above every other mapped
 *                             top-level window in the root window's stacking order */
#include <X11/Xlib.h>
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
  if (argc != 3) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) return 3;
  Window w = (Window)strtoul(argv[2], NULL, 0);
  if (strcmp(argv[1], "input-shape") == 0) {
    int count = 0, ordering = 0;
    XRectangle* r = XShapeGetRectangles(d, w, ShapeInput, &count, &ordering);
    if (r) XFree(r);
    printf("%d\n", count);
    return 0;
  }
  if (strcmp(argv[1], "stack") == 0) {
    Window root, parent, *kids;
    unsigned n;
    Window top = toplevel_of(d, w);
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return 4;
    /* children are listed bottom to top: the last mapped one is on top */
    Window last = 0;
    for (unsigned i = 0; i < n; i++) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && !a.override_redirect) last = kids[i];
    }
    printf("%s\n", last == top ? "above" : "below");
    if (kids) XFree(kids);
    return 0;
  }
  return 2;
}
