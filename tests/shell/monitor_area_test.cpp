#include "shell/monitor_area.h"

#include <gtest/gtest.h>

namespace {

shell::Monitor monitor(int x, int y, int width, int height, double scale) {
  shell::Monitor m;
  m.position = {x, y};
  m.size = {width, height};
  m.scale_factor = scale;
  return m;
}

TEST(LogicalRect, DividesThePhysicalRectangleByTheScale) {
  struct Case {
    shell::Monitor m;
    double scale;  // < 0: the monitor's own
    shell::LogicalRect want;
  };
  const Case cases[] = {
      {monitor(0, 0, 1920, 1080, 1), -1, {0, 0, 1920, 1080}},
      {monitor(3840, 0, 3840, 2160, 2), -1, {1920, 0, 1920, 1080}},
      // A monitor left of or above the primary one.
      {monitor(-2560, -1440, 2560, 1440, 2), -1, {-1280, -720, 1280, 720}},
      // No known scale counts as 1.
      {monitor(10, 20, 300, 200, 0), -1, {10, 20, 300, 200}},
      // A fractional scale rounds to the nearest pixel, away from zero at halves.
      {monitor(-3, 5, 1001, 999, 2), -1, {-2, 3, 501, 500}},
      {monitor(0, 0, 2560, 1600, 1.5), -1, {0, 0, 1707, 1067}},
      // A scale given apart from the monitor's.
      {monitor(2000, 0, 2000, 1000, 1.5), 2, {1000, 0, 1000, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m.scale_factor);
    const shell::LogicalRect got = c.scale < 0 ? shell::logical_rect(c.m) : shell::logical_rect(c.m, c.scale);
    EXPECT_EQ(got, c.want) << got.x << "," << got.y << " " << got.width << "x" << got.height;
  }
}

}  // namespace
