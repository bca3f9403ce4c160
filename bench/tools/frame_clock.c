/* A frame clock for comparing animation frames between two builds, loaded with LD_PRELOAD
 * into the program (never built into it).
 *
 * Every call of g_get_monotonic_time() made from the program's own executable (not from
 * the libraries it loads, whose main loops and timers keep the real clock) returns
 *   1000000000 + k * FRAME_CLOCK_STEP_US (default 33333)
 * where k is the number last written to the file FRAME_CLOCK_FILE (0 while it is missing or
 * empty). The animations then show the frame for an exact time whatever the load of the
 * machine, and both builds show the same frames for the same k. After answering for k the
 * shim writes k to FRAME_CLOCK_FILE.seen, so the capture knows that frame was asked for.
 *
 *   cc -O2 -shared -fPIC -o frame_clock.so frame_clock.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int64_t (*monotonic_fn)(void);

static void* main_base;
static int main_base_known;

static int first_object(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  /* The first object listed is the executable. */
  *(void**)data = (void*)info->dlpi_addr;
  return 1;
}

static int from_executable(void* caller) {
  if (!main_base_known) {
    dl_iterate_phdr(first_object, &main_base);
    main_base_known = 1;
  }
  Dl_info info;
  if (!dladdr(caller, &info)) return 0;
  return info.dli_fbase == main_base || (main_base == NULL && info.dli_fname && info.dli_fname[0] == '\0');
}

static long read_step(const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  long k = 0;
  if (fscanf(f, "%ld", &k) != 1) k = 0;
  fclose(f);
  return k;
}

int64_t g_get_monotonic_time(void) {
  static monotonic_fn real;
  if (!real) real = (monotonic_fn)dlsym(RTLD_NEXT, "g_get_monotonic_time");
  const char* path = getenv("FRAME_CLOCK_FILE");
  if (!path || !from_executable(__builtin_return_address(0))) return real();
  const char* step_text = getenv("FRAME_CLOCK_STEP_US");
  const long step = step_text ? atol(step_text) : 33333;
  const long k = read_step(path);
  static long seen = -1;
  if (k != seen) {
    char seen_path[4096];
    snprintf(seen_path, sizeof seen_path, "%s.seen", path);
    char tmp[4100];
    snprintf(tmp, sizeof tmp, "%s.tmp", seen_path);
    FILE* f = fopen(tmp, "w");
    if (f) {
      fprintf(f, "%ld\n", k);
      fclose(f);
      rename(tmp, seen_path);
    }
    seen = k;
  }
  return (int64_t)1000000000 + (int64_t)k * step;
}
