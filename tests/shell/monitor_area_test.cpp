#include "shell/monitor_area.h"

#include <gtest/gtest.h>

namespace {

TEST(LogicalRect, DividesThePhysicalRectangleByTheScale) {
  struct Case {
    shell::PhysicalPosition position;
    shell::PhysicalSize size;
    double monitor_scale;
    double scale;  // < 0: the monitor's own
    shell::LogicalRect want;
  };
  const Case cases[] = {
      {{0, 0}, {1920, 1080}, 1, -1, {0, 0, 1920, 1080}},
      {{3840, 0}, {3840, 2160}, 2, -1, {1920, 0, 1920, 1080}},
      // A monitor left of or above the primary one.
      {{-2560, -1440}, {2560, 1440}, 2, -1, {-1280, -720, 1280, 720}},
      // No known scale counts as 1.
      {{10, 20}, {300, 200}, 0, -1, {10, 20, 300, 200}},
      // What does not divide evenly rounds to the nearest pixel, away from zero at halves.
      {{-3, 5}, {1001, 999}, 2, -1, {-2, 3, 501, 500}},
      {{0, 0}, {2560, 1600}, 1.5, -1, {0, 0, 1707, 1067}},  // a fractional scale
      // A scale given apart from the monitor's.
      {{2000, 0}, {2000, 1000}, 1.5, 2, {1000, 0, 1000, 500}},
  };
  for (const auto& c : cases) {
    shell::Monitor m;
    m.position = c.position;
    m.size = c.size;
    m.scale_factor = c.monitor_scale;
    SCOPED_TRACE(m.scale_factor);
    const shell::LogicalRect got = c.scale < 0 ? shell::logical_rect(m) : shell::logical_rect(m, c.scale);
    EXPECT_EQ(got, c.want) << got.x << "," << got.y << " " << got.width << "x" << got.height;
  }
}

}  // namespace
