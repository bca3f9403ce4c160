/* Watches one screen pixel for the benchmarks (the centre of the screen unless told).
 *
 *   pixel_probe get [x y]
 *       prints the pixel as "r g b"
 *   pixel_probe first-frame <rrggbb> <timeout_ms> -- <command> [args...]
 *       waits until the pixel shows the backdrop colour <rrggbb>, starts the command (in a
 *       session of its own), and prints "first_frame_ms <ms>" the moment the pixel stops
 *       being the backdrop colour (followed by the colour it shows), "first_frame_ms timeout <ms>" when it never does, or
 *       "first_frame_ms exited <status>" when the command ends first. Then ends the
 *       command and every process below it, and waits for all of them. Prints first
 *       "started_at_ms <ms>": the moment it started the command (or clicked), on the monotonic clock.
 *   pixel_probe wait-not <rrggbb> <timeout_ms>
 *       waits until the pixel is not <rrggbb>; prints "changed_ms <ms>" (exit 0) or
 *       "changed_ms timeout <ms>" (exit 7)
 *   pixel_probe keys <count> <timeout_ms> <combo> [<combo>...]
 *       presses the combos in turn ("ctrl+Up", "ctrl+Down", ...) through XTest, <count>
 *       presses in all; for each prints "key_ms <ms> sent <t>": the time from sending the
 *       press to the first change of the pixel, and the moment it was sent (milliseconds on
 *       the monotonic clock, to line it up with the program's own marks); "key_ms timeout"
 *       when the pixel does not change. Before each press waits for the pixel to stay
 *       unchanged for 500 ms.
 *
 * PIXEL_PROBE_MARK_FILE=<file> and PIXEL_PROBE_MARK_TEXT=<text> make first-frame also watch
 *       <file> (the command's output, say) for <text>: it then prints "mark_ms <ms>" the
 *       moment the text shows there ("mark_ms timeout <ms>", "mark_ms exited <status>"), and
 *       ends the command once it has both the frame and the mark.
 * PIXEL_PROBE_CLICK=<button> makes first-frame itself click that pointer button (through
 *       XTest, where the pointer is) right after starting the command, and time from the
 *       click instead.
 * PIXEL_PROBE_AT="x y" in the environment names another pixel than the screen's centre;
 * PIXEL_PROBE_NOT_YET="rrggbb,rrggbb,..." names colours that first-frame does not count as
 * a frame (an empty window's own background, say).
 *
 * The pixel is read from the root window with XGetImage about every millisecond; with a
 * compositing manager the root window holds what the screen shows. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static Display* dpy;
static int px, py;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void sleep_ms(double ms) {
  struct timespec t = {(time_t)(ms / 1e3), (long)((ms - (time_t)(ms / 1e3) * 1e3) * 1e6)};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

static unsigned long read_pixel(void) {
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), px, py, 1, 1, AllPlanes, ZPixmap);
  if (!img) return ~0ul;
  unsigned long v = XGetPixel(img, 0, 0) & 0xffffff;
  XDestroyImage(img);
  return v;
}

static void open_display(void) {
  dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "pixel_probe: cannot open the display\n");
    exit(3);
  }
  px = DisplayWidth(dpy, DefaultScreen(dpy)) / 2;
  py = DisplayHeight(dpy, DefaultScreen(dpy)) / 2;
  /* PIXEL_PROBE_AT="x y" watches another pixel than the centre. */
  const char* at = getenv("PIXEL_PROBE_AT");
  if (at && sscanf(at, "%d %d", &px, &py) != 2) {
    fprintf(stderr, "pixel_probe: PIXEL_PROBE_AT must be \"x y\"\n");
    exit(2);
  }
}

/* Ends the process group of `leader` and reaps every descendant (this process is their
 * subreaper). */
static void end_tree(pid_t leader) {
  kill(-leader, SIGTERM);
  kill(leader, SIGTERM);
  double until = now_ms() + 5000;
  int killed = 0;
  for (;;) {
    pid_t r = waitpid(-1, NULL, WNOHANG);
    if (r < 0 && errno == ECHILD) return;
    if (r > 0) continue;
    if (!killed && now_ms() > until) {
      kill(-leader, SIGKILL);
      kill(leader, SIGKILL);
      killed = 1;
    }
    sleep_ms(10);
  }
}

/* True when `v` is one of the comma-separated colours of PIXEL_PROBE_NOT_YET. */
static int not_yet(unsigned long v) {
  const char* list = getenv("PIXEL_PROBE_NOT_YET");
  while (list && *list) {
    char* end = NULL;
    unsigned long c = strtoul(list, &end, 16) & 0xffffff;
    if (end == list) return 0;
    if (c == v) return 1;
    list = *end == ',' ? end + 1 : end;
  }
  return 0;
}

/* True when `file` holds `text`. */
static int file_holds(const char* file, const char* text) {
  static char buf[1 << 16];
  FILE* f = fopen(file, "r");
  if (!f) return 0;
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  return memmem(buf, n, text, strlen(text)) != NULL;
}

static int cmd_first_frame(int argc, char** argv) {
  if (argc < 5 || strcmp(argv[3], "--") != 0) return 2;
  unsigned long backdrop = strtoul(argv[1], NULL, 16) & 0xffffff;
  double timeout = atof(argv[2]);
  char** cmd = argv + 4;

  /* The previous run's windows must be gone: the backdrop shows again. */
  double wait_until = now_ms() + 5000;
  while (read_pixel() != backdrop) {
    if (now_ms() > wait_until) {
      printf("first_frame_ms no-backdrop %06lx\n", read_pixel());
      return 4;
    }
    sleep_ms(5);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const char* click = getenv("PIXEL_PROBE_CLICK");
  const unsigned button = click && *click ? (unsigned)atoi(click) : 0;
  int ev, er, maj, min;
  if (button && !XTestQueryExtension(dpy, &ev, &er, &maj, &min)) {
    fprintf(stderr, "pixel_probe: the X server has no XTest\n");
    return 3;
  }
  fflush(stdout);
  double t0 = now_ms();
  pid_t child = fork();
  if (child < 0) return 5;
  if (child == 0) {
    setsid();
    close(ConnectionNumber(dpy)); /* the child must never talk on this connection */
    execvp(cmd[0], cmd);
    _exit(127);
  }
  if (button) {
    /* Timed from the click itself, not from the start of a program that would send it. */
    t0 = now_ms();
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    XFlush(dpy);
  }
  /* The start on the monotonic clock, for lining the frame up with what others timed. */
  printf("started_at_ms %.1f\n", t0);
  fflush(stdout);
  int status = 0;
  int rc = 0;
  const char* mark_file = getenv("PIXEL_PROBE_MARK_FILE");
  const char* mark_text = getenv("PIXEL_PROBE_MARK_TEXT");
  int want_mark = mark_file && *mark_file && mark_text && *mark_text;
  int have_frame = 0;
  for (;;) {
    double t = now_ms() - t0;
    if (!have_frame) {
      unsigned long v = read_pixel();
      t = now_ms() - t0;
      if (v != backdrop && !not_yet(v)) {
        printf("first_frame_ms %.1f %06lx\n", t, v);
        fflush(stdout);
        have_frame = 1;
      }
    }
    if (want_mark && file_holds(mark_file, mark_text)) {
      printf("mark_ms %.1f\n", now_ms() - t0);
      want_mark = 0;
    }
    if (have_frame && !want_mark) break;
    if (waitpid(child, &status, WNOHANG) == child) {
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (!have_frame) printf("first_frame_ms exited %d\n", code);
      if (want_mark) printf("mark_ms exited %d\n", code);
      rc = 6;
      break;
    }
    if (t > timeout) {
      if (!have_frame) printf("first_frame_ms timeout %.0f\n", timeout);
      if (want_mark) printf("mark_ms timeout %.0f\n", timeout);
      rc = 7;
      break;
    }
    sleep_ms(1);
  }
  fflush(stdout);
  end_tree(child);
  return rc;
}

static int cmd_wait_not(int argc, char** argv) {
  if (argc != 3) return 2;
  unsigned long colour = strtoul(argv[1], NULL, 16) & 0xffffff;
  double timeout = atof(argv[2]);
  double t0 = now_ms();
  while (read_pixel() == colour) {
    if (now_ms() - t0 > timeout) {
      printf("changed_ms timeout %.0f\n", timeout);
      return 7;
    }
    sleep_ms(1);
  }
  printf("changed_ms %.1f\n", now_ms() - t0);
  fflush(stdout);
  return 0;
}

struct combo {
  KeyCode codes[4];
  int n;
};

static int parse_combo(const char* text, struct combo* c) {
  char buf[128];
  snprintf(buf, sizeof buf, "%s", text);
  c->n = 0;
  for (char* part = strtok(buf, "+"); part; part = strtok(NULL, "+")) {
    const char* name = part;
    if (!strcasecmp(part, "ctrl") || !strcasecmp(part, "control")) name = "Control_L";
    else if (!strcasecmp(part, "shift")) name = "Shift_L";
    else if (!strcasecmp(part, "alt")) name = "Alt_L";
    KeySym sym = XStringToKeysym(name);
    if (sym == NoSymbol || c->n == 4) return -1;
    KeyCode code = XKeysymToKeycode(dpy, sym);
    if (code == 0) return -1;
    c->codes[c->n++] = code;
  }
  return c->n > 0 ? 0 : -1;
}

/* Waits until the pixel has not changed for `quiet` ms (at most `limit` ms). */
static unsigned long settle(double quiet, double limit) {
  unsigned long last = read_pixel();
  double since = now_ms(), end = since + limit;
  while (now_ms() < end) {
    sleep_ms(2);
    unsigned long v = read_pixel();
    if (v != last) {
      last = v;
      since = now_ms();
    } else if (now_ms() - since >= quiet) {
      break;
    }
  }
  return last;
}

static int cmd_keys(int argc, char** argv) {
  if (argc < 4) return 2;
  int count = atoi(argv[1]);
  double timeout = atof(argv[2]);
  int ncombos = argc - 3;
  struct combo combos[16];
  if (ncombos > 16) return 2;
  for (int i = 0; i < ncombos; i++) {
    if (parse_combo(argv[3 + i], &combos[i]) != 0) {
      fprintf(stderr, "pixel_probe: cannot read the key combo `%s`\n", argv[3 + i]);
      return 2;
    }
  }
  int ev, er, maj, min;
  if (!XTestQueryExtension(dpy, &ev, &er, &maj, &min)) {
    fprintf(stderr, "pixel_probe: the X server has no XTest\n");
    return 3;
  }
  for (int i = 0; i < count; i++) {
    const struct combo* c = &combos[i % ncombos];
    unsigned long before = settle(500, 5000);
    double t0 = now_ms();
    for (int k = 0; k < c->n; k++) XTestFakeKeyEvent(dpy, c->codes[k], True, CurrentTime);
    for (int k = c->n - 1; k >= 0; k--) XTestFakeKeyEvent(dpy, c->codes[k], False, CurrentTime);
    XFlush(dpy);
    int changed = 0;
    while (now_ms() - t0 < timeout) {
      if (read_pixel() != before) {
        changed = 1;
        break;
      }
      sleep_ms(1);
    }
    if (changed)
      printf("key_ms %.1f sent %.3f\n", now_ms() - t0, t0);
    else
      printf("key_ms timeout\n");
    fflush(stdout);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: pixel_probe get [x y] | first-frame <rrggbb> <timeout_ms> -- cmd... | "
                    "wait-not <rrggbb> <timeout_ms> | keys <count> <timeout_ms> <combo>...\n");
    return 2;
  }
  open_display();
  const char* mode = argv[1];
  if (!strcmp(mode, "get")) {
    if (argc == 4) {
      px = atoi(argv[2]);
      py = atoi(argv[3]);
    }
    unsigned long v = read_pixel();
    printf("%lu %lu %lu\n", (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
    return 0;
  }
  if (!strcmp(mode, "first-frame")) return cmd_first_frame(argc - 1, argv + 1);
  if (!strcmp(mode, "wait-not")) return cmd_wait_not(argc - 1, argv + 1);
  if (!strcmp(mode, "keys")) return cmd_keys(argc - 1, argv + 1);
  fprintf(stderr, "pixel_probe: unknown mode `%s`\n", mode);
  return 2;
}
