/* Captures the native animations' frames from the screen at fixed animation times, and
 * compares two captures, for bench/frames.sh.
 *
 *   frame_grab capture <clock-file> <out-file> <steps>
 *       <steps> is a list of frame numbers and ranges ("0-60,235-300"). For each, writes the
 *       number to <clock-file> (the frame clock of frame_clock.so, preloaded into the
 *       program), waits until the program has asked for that time (<clock-file>.seen) and
 *       for its frame to reach the screen, and saves what the screen (the root window, as
 *       the compositor shows it) holds where each of the animation's windows lies: the
 *       ring's four strips, its label and the toolbar's wave, found by their titles.
 *   frame_grab compare <a> <b>
 *       prints, per window, the largest difference of a channel between the two captures
 *       over all frames and how many pixels differ by more than 1; exits with 1 when any
 *       does, or when the captures do not hold the same windows and frames.
 */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static const char* kTitles[] = {"border ring top",  "border ring bottom", "border ring left",
                                "border ring right", "border ring label",  "toolbar wave"};
enum { kWindows = sizeof kTitles / sizeof kTitles[0] };

struct Area {
  int found, x, y, width, height;
};

static void sleep_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

static Window find_titled(Display* d, Window w, const char* title) {
  char* name = NULL;
  if (XFetchName(d, w, &name) && name) {
    int same = strcmp(name, title) == 0;
    XFree(name);
    if (same) return w;
  }
  Window root, parent, *children = NULL;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = find_titled(d, children[i], title);
  if (children) XFree(children);
  return found;
}

static void locate(Display* d, struct Area* areas) {
  Window root = DefaultRootWindow(d);
  for (int i = 0; i < kWindows; ++i) {
    struct Area* a = &areas[i];
    memset(a, 0, sizeof *a);
    Window w = find_titled(d, root, kTitles[i]);
    XWindowAttributes attr;
    if (!w || !XGetWindowAttributes(d, w, &attr) || attr.map_state != IsViewable) continue;
    Window child;
    XTranslateCoordinates(d, w, root, 0, 0, &a->x, &a->y, &child);
    a->width = attr.width;
    a->height = attr.height;
    /* Only what lies on the screen. */
    if (a->x < 0) a->width += a->x, a->x = 0;
    if (a->y < 0) a->height += a->y, a->y = 0;
    if (a->x + a->width > attr.screen->width) a->width = attr.screen->width - a->x;
    if (a->y + a->height > attr.screen->height) a->height = attr.screen->height - a->y;
    a->found = a->width > 0 && a->height > 0;
  }
}

static long read_number(const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  long k = -1;
  if (fscanf(f, "%ld", &k) != 1) k = -1;
  fclose(f);
  return k;
}

static void write_number(const char* path, long k) {
  char tmp[4096];
  snprintf(tmp, sizeof tmp, "%s.tmp", path);
  FILE* f = fopen(tmp, "w");
  if (!f) return;
  fprintf(f, "%ld\n", k);
  fclose(f);
  rename(tmp, path);
}

static int capture(const char* clock, const char* out_path, const char* steps) {
  Display* d = XOpenDisplay(NULL);
  if (!d) return fprintf(stderr, "no display\n"), 2;
  FILE* out = fopen(out_path, "wb");
  if (!out) return perror(out_path), 2;
  char seen_path[4096];
  snprintf(seen_path, sizeof seen_path, "%s.seen", clock);
  struct Area areas[kWindows];
  char* list = strdup(steps);
  int frames = 0, late = 0;
  for (char* part = strtok(list, ","); part; part = strtok(NULL, ",")) {
    long first = 0, last = 0;
    if (sscanf(part, "%ld-%ld", &first, &last) != 2) last = first = atol(part);
    for (long k = first; k <= last; ++k) {
      write_number(clock, k);
      /* The program asks for the time once a frame (30 a second); then its pixels go out
       * and the compositor paints them. */
      int waited = 0;
      while (read_number(seen_path) != k && waited < 3000) sleep_ms(5), waited += 5;
      if (waited >= 3000) ++late;
      sleep_ms(120);
      XSync(d, False);
      locate(d, areas);
      fwrite(&k, sizeof k, 1, out);
      for (int i = 0; i < kWindows; ++i) {
        struct Area* a = &areas[i];
        fwrite(a, sizeof *a, 1, out);
        if (!a->found) continue;
        XImage* img = XGetImage(d, DefaultRootWindow(d), a->x, a->y, (unsigned)a->width, (unsigned)a->height,
                                AllPlanes, ZPixmap);
        for (int y = 0; y < a->height; ++y)
          for (int x = 0; x < a->width; ++x) {
            uint32_t p = img ? (uint32_t)XGetPixel(img, x, y) : 0;
            fwrite(&p, sizeof p, 1, out);
          }
        if (img) XDestroyImage(img);
      }
      ++frames;
    }
  }
  free(list);
  fclose(out);
  printf("captured %d frames", frames);
  for (int i = 0; i < kWindows; ++i)
    if (areas[i].found) printf(", %s %dx%d", kTitles[i], areas[i].width, areas[i].height);
  printf("%s\n", late ? " (some frames were never asked for: the clock is not preloaded?)" : "");
  XCloseDisplay(d);
  return late ? 1 : 0;
}

static int compare(const char* a_path, const char* b_path) {
  FILE* a = fopen(a_path, "rb");
  FILE* b = fopen(b_path, "rb");
  if (!a || !b) return fprintf(stderr, "cannot open the captures\n"), 2;
  int worst[kWindows] = {0};
  long over[kWindows] = {0}, pixels[kWindows] = {0};
  int frames = 0, mismatch = 0;
  for (;;) {
    long ka, kb;
    size_t ra = fread(&ka, sizeof ka, 1, a), rb = fread(&kb, sizeof kb, 1, b);
    if (ra != 1 || rb != 1) {
      if (ra != rb) mismatch = 1, printf("the captures hold different numbers of frames\n");
      break;
    }
    if (ka != kb) {
      printf("frame %ld against frame %ld\n", ka, kb);
      mismatch = 1;
      break;
    }
    for (int i = 0; i < kWindows; ++i) {
      struct Area wa, wb;
      if (fread(&wa, sizeof wa, 1, a) != 1 || fread(&wb, sizeof wb, 1, b) != 1) return printf("truncated\n"), 2;
      if (wa.found != wb.found || (wa.found && (wa.width != wb.width || wa.height != wb.height ||
                                                wa.x != wb.x || wa.y != wb.y))) {
        printf("frame %ld: %s is %dx%d+%d+%d against %dx%d+%d+%d\n", ka, kTitles[i], wa.width, wa.height, wa.x,
               wa.y, wb.width, wb.height, wb.x, wb.y);
        mismatch = 1;
        return 1;
      }
      if (!wa.found) continue;
      for (long n = (long)wa.width * wa.height; n > 0; --n) {
        uint32_t pa, pb;
        if (fread(&pa, 4, 1, a) != 1 || fread(&pb, 4, 1, b) != 1) return printf("truncated\n"), 2;
        int d = 0;
        for (int s = 0; s < 32; s += 8) {
          int c = abs((int)((pa >> s) & 0xff) - (int)((pb >> s) & 0xff));
          if (c > d) d = c;
        }
        if (d > worst[i]) worst[i] = d;
        if (d > 1) ++over[i];
        ++pixels[i];
      }
    }
    ++frames;
  }
  int bad = mismatch;
  printf("%d frames compared\n", frames);
  for (int i = 0; i < kWindows; ++i) {
    if (!pixels[i]) {
      printf("  %-20s not shown\n", kTitles[i]);
      continue;
    }
    printf("  %-20s %ld pixels, largest channel difference %d, %ld pixels beyond 1\n", kTitles[i], pixels[i],
           worst[i], over[i]);
    if (over[i]) bad = 1;
  }
  return bad;
}

int main(int argc, char** argv) {
  if (argc == 5 && strcmp(argv[1], "capture") == 0) return capture(argv[2], argv[3], argv[4]);
  if (argc == 4 && strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3]);
  fprintf(stderr, "usage: frame_grab capture <clock-file> <out> <steps> | compare <a> <b>\n");
  return 2;
}
