// The benchmarks' one switch: what each value of OMBRA_BENCH_PROBE turns on.
#include <gtest/gtest.h>

#include <string>

#include "shell/bench_probe.h"

namespace shell {
namespace {

struct Case {
  const char* value;
  bool steps;
  const char* window;
  const char* event;
};

TEST(BenchProbe, ReadsEachItemOfTheList) {
  const Case cases[] = {
      {"", false, "", ""},
      {"steps", true, "", ""},
      {"window=settings", false, "settings", ""},
      {"event=overlay-tint", false, "", "overlay-tint"},
      {"steps,window=settings,event=overlay-tint", true, "settings", "overlay-tint"},
      {"event=overlay-tint,steps", true, "", "overlay-tint"},
      // The last of an item given twice counts.
      {"window=toolbar,window=settings", false, "settings", ""},
      // An item it does not know, an empty item or one without its value is left out.
      {"colour,steps", true, "", ""},
      {",,steps,", true, "", ""},
      {"window=", false, "", ""},
      {"event", false, "", ""},
      {"steps=1", false, "", ""},
      {"Steps", false, "", ""},
      // A value holds everything after the first '='.
      {"event=a=b", false, "", "a=b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("OMBRA_BENCH_PROBE=\"") + c.value + "\"");
    const BenchProbeRequest got = parse_bench_probe(c.value);
    EXPECT_EQ(got.steps, c.steps);
    EXPECT_EQ(got.window, c.window);
    EXPECT_EQ(got.event, c.event);
  }
}

}  // namespace
}  // namespace shell
