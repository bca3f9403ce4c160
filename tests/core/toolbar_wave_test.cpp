// The toolbar's wave: its formula and motion against values worked out by hand, and the
// rendered pixels (the pill's fill, the gradient body, the lines, the clipping to the pill)
// against the colours the formula gives, and the wave's own window below a toolbar window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/drawing/toolbar_wave.h"
#include "core/drawing/toolbar_wave_paint.h"
#include "core/toolbar_wave_reports.h"
#include "shell/painted_window.h"
#include "support/x_display.h"

namespace drawing {
namespace {

// ---------------------------------------------------------------------------------------
// Formula and motion

struct CurveCase {
  double current, x, t, wave, glint;
};

TEST(WaveFormula, SurfaceAndGlintLines) {
  // Worked out separately from the two sums of sines.
  const CurveCase cases[] = {
      {124, 0, 0, 124.0, 129.0},
      {124, 40, 0, 128.74150457845667, 129.28224001611974},
      {200, 17, 1234, 198.14348021291028, 203.23158683448855},
      {10, 79, 98765.5, 13.80732968750401, 14.979319872621296},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(wave_y(c.current, c.x, c.t), c.wave, 1e-9) << c.x << " at " << c.t;
    EXPECT_NEAR(glint_y(c.current, c.x, c.t), c.glint, 1e-9) << c.x << " at " << c.t;
  }
}

TEST(WaveFormula, TargetAndApproachPerFrame) {
  EXPECT_DOUBLE_EQ(wave_target(50, 248), 124);
  EXPECT_DOUBLE_EQ(wave_target(100, 248), 0);
  EXPECT_DOUBLE_EQ(wave_target(0, 248), 248);
  EXPECT_DOUBLE_EQ(wave_target(65, 200), 70);
  // 7.5 % of the remaining distance per frame.
  EXPECT_DOUBLE_EQ(wave_approach(248, 124), 238.7);
  EXPECT_DOUBLE_EQ(wave_approach(100, 200), 107.5);
  EXPECT_DOUBLE_EQ(wave_approach(50, 50, 7), 50);
  EXPECT_NEAR(wave_approach(248, 124, 10), 180.86421033666738, 1e-9);
  EXPECT_NEAR(wave_approach(248, 0, 30), 23.916832555681605, 1e-9);
}

struct MotionCase {
  double percent;
  double seconds;
  double height;  // of the surface after that long, from empty
};

TEST(WaveMotion, HeightsAtGivenTimesAndPercents) {
  // H = 248, one step per 1/60 s, whether drawn 30 or 60 times a second.
  const MotionCase cases[] = {
      {50, 0, 248},
      {50, 1.0 / 60, 238.7},
      {50, 1.0 / 6, 180.86421033666738},
      {50, 1, 125.1532558054365},
      {100, 0.5, 23.916832555681605},
      {0, 3, 248},
      {65, 2, 86.8139435374081},
  };
  for (int fps : {30, 60}) {
    for (const auto& c : cases) {
      WaveMotion motion(248);
      const double frames = c.seconds * fps;
      if (std::abs(frames - std::round(frames)) > 1e-9) continue;  // not a whole number of draws
      const int ticks = static_cast<int>(std::lround(frames));
      for (int i = 1; i <= ticks; ++i) motion.advance_to(c.percent, i * 1000.0 / fps);
      EXPECT_NEAR(motion.current(), c.height, 1e-9)
          << c.percent << "% after " << c.seconds << " s at " << fps << " fps";
    }
  }
}

TEST(WaveMotion, AfterAPauseItGoesOnFromWhereItStood) {
  WaveMotion motion(248);
  motion.advance_to(50, 1000.0 / 60);
  EXPECT_DOUBLE_EQ(motion.current(), 238.7);
  // Ten seconds without a frame: a few steps, not six hundred.
  motion.advance_to(50, 10'000);
  EXPECT_NEAR(motion.current(), wave_approach(238.7, 124, kMaxFramesAtOnce), 1e-9);
  // The clock never runs back; a time already drawn changes nothing.
  const double now = motion.current();
  motion.advance_to(50, 5'000);
  motion.advance_to(50, 10'000);
  EXPECT_DOUBLE_EQ(motion.current(), now);
  // A new target: the surface turns round smoothly.
  motion.advance_to(100, 10'000 + 1000.0 / 60);
  EXPECT_DOUBLE_EQ(motion.current(), wave_approach(now, 0));
}

TEST(WaveGeometry, CornersAreReducedAsCssDoes) {
  EXPECT_DOUBLE_EQ(used_radius(80, 248, 100), 40);
  EXPECT_DOUBLE_EQ(used_radius(80, 248, 30), 30);
  EXPECT_DOUBLE_EQ(used_radius(248, 80, 100), 40);
  EXPECT_DOUBLE_EQ(used_radius(80, 248, 0), 0);
  EXPECT_DOUBLE_EQ(used_radius(0, 248, 100), 0);
  EXPECT_DOUBLE_EQ(used_radius(80, 248, std::nan("")), 0);
}

TEST(WaveGeometry, SurfaceCoversThePillInWholePixels) {
  EXPECT_EQ(wave_rect({3, 6, 80, 248, 1, 100, 1}), (WaveRect{3, 6, 80, 248}));
  EXPECT_EQ(wave_rect({-15, 6, 80, 248, 1, 100, 1}), (WaveRect{-15, 6, 80, 248}));
  EXPECT_EQ(wave_rect({2.5, 6.25, 80, 248, 1, 100, 2}), (WaveRect{2, 6, 81, 249}));
  EXPECT_TRUE(wave_rect({0, 0, 0, 248, 1, 100, 1}).empty());
  EXPECT_TRUE(wave_rect({std::nan(""), 0, 80, 248, 1, 100, 1}).empty());
}

// ---------------------------------------------------------------------------------------
// Rendered pixels

// Signed distance from (px, py) to a rounded rectangle: negative inside.
double rounded_distance(double px, double py, double x, double y, double w, double h, double r) {
  const double cx = std::clamp(px, x + r, x + w - r);
  const double cy = std::clamp(py, y + r, y + h - r);
  const double inside_core =
      std::max(std::abs(px - (x + w / 2)) - (w / 2 - r), std::abs(py - (y + h / 2)) - (h / 2 - r));
  if (inside_core <= 0) return inside_core - r;
  return std::hypot(px - cx, py - cy) - r;
}

// The line through the integer points of a curve, at x.
template <class F>
double polyline_at(F curve, double x, int step) {
  const double x0 = std::floor(x / step) * step;
  const double y0 = curve(x0);
  const double y1 = curve(x0 + step);
  return y0 + (y1 - y0) * (x - x0) / step;
}

struct Px {
  double r, g, b, a;  // premultiplied, 0..255
};

Px read(cairo_surface_t* surface, int i, int j) {
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(j) * stride)[i];
  return {double(v >> 16 & 255), double(v >> 8 & 255), double(v & 255), double(v >> 24)};
}

Px premul(const WaveColour& c) { return {c.r * c.a * 255, c.g * c.a * 255, c.b * c.a * 255, c.a * 255}; }

Px over(const Px& top, const Px& below) {
  const double k = 1 - top.a / 255;
  return {top.r + below.r * k, top.g + below.g * k, top.b + below.b * k, top.a + below.a * k};
}

bool close(const Px& a, const Px& b, double tol) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
         std::abs(a.a - b.a) <= tol;
}

std::string text(const Px& p) {
  return std::to_string(int(p.r)) + " " + std::to_string(int(p.g)) + " " + std::to_string(int(p.b)) + " " +
         std::to_string(int(p.a));
}

struct PaintCase {
  PillGeometry pill;
  double current, t;
};

TEST(WavePainter, PixelsAreTheFillTheBodyAndTheLinesClippedToThePill) {
  const PaintCase cases[] = {
      {{3, 6, 80, 248, 1, 100, 1}, 124, 0},       // half full
      {{3, 6, 80, 248, 1, 100, 1}, 86.8, 51234},  // 65 %
      {{-15, 6, 80, 248, 1, 100, 1}, 30, 777},    // the window cuts the pill's sides
      {{3, 6, 80, 248, 1, 100, 2}, 150, 2500},    // twice the pixels
      {{0.5, 0, 60, 120, 2, 100, 1}, 5, 100},     // nearly full, other sizes, thicker border
      {{3, 6, 80, 248, 1, 100, 1}, 248, 0},       // the first frame: no body
  };
  int all_glints = 0;
  for (const auto& c : cases) {
    const PillGeometry& p = c.pill;
    SCOPED_TRACE(testing::Message() << "pill " << p.x << "," << p.y << " " << p.width << "x" << p.height << " scale "
                                    << p.scale << ", surface " << c.current << " at " << c.t);
    WavePainter painter(p);
    painter.render(c.current, c.t);
    cairo_surface_t* surface = painter.surface();
    ASSERT_NE(surface, nullptr);
    const WaveRect rect = painter.rect();
    const int s = p.scale;
    ASSERT_EQ(cairo_image_surface_get_width(surface), rect.width * s);
    ASSERT_EQ(cairo_image_surface_get_height(surface), rect.height * s);

    const double R = used_radius(p.width, p.height, p.radius);
    const double b = p.border;
    const Px fill = premul(kPillFill);
    const Px glint = premul(kGlintLine);
    auto wave = [&](double x) { return wave_y(c.current, x, c.t); };
    auto glint_line = [&](double x) { return glint_y(c.current, x, c.t); };
    const double margin = 2.5 / s + 0.5;  // lines' half widths, slopes and a pixel's reach

    int checked = 0, bodies = 0, fills = 0, lines = 0, glints = 0, failures = 0;
    for (int j = 0; j < rect.height * s && failures < 5; ++j) {
      for (int i = 0; i < rect.width * s && failures < 5; ++i) {
        const double X = rect.x + (i + 0.5) / s;  // the pixel's centre in the window
        const double Y = rect.y + (j + 0.5) / s;
        const double half = 0.75 / s;  // a pixel's reach from its centre, rounded up
        const double outer = rounded_distance(X, Y, p.x, p.y, p.width, p.height, R);
        const double inner =
            rounded_distance(X, Y, p.x + b, p.y + b, p.width - 2 * b, p.height - 2 * b, std::max(0.0, R - b));
        const double lx = X - (p.x + b);
        const double ly = Y - (p.y + b);
        const Px got = read(surface, i, j);
        Px want{};
        bool known = true;
        if (outer > half) {
          want = {0, 0, 0, 0};
        } else if (outer < -half && inner > half) {
          want = fill;  // under the border: the fill alone
        } else if (inner < -half && lx < std::floor(p.width) - 1) {
          const double yw = polyline_at(wave, lx, 1);
          const double yg = polyline_at(glint_line, lx, 2);
          const bool near_wave = std::abs(ly - yw) < margin;
          const bool near_glint = std::abs(ly - yg) < margin + 0.5;
          const bool body = ly > yw && c.current != p.height;
          const Px under = body ? premul(wave_gradient_at(ly, c.current, p.height)) : fill;
          if (!near_wave && !near_glint) {
            want = under;
            ++(body ? bodies : fills);
          } else if (!near_wave && std::abs(ly - yg) <= 0.5 / s - 0.15 && std::abs(yg - yw) > 3) {
            // Wholly inside the glint's two pixels: the glint over what lies below it.
            want = over(glint, under);
            ++glints;
          } else if (near_wave && std::abs(ly - yw) <= 0.15) {
            // On the surface line: its light colour, whatever lies under it (the faint glint
            // over it keeps it light).
            known = false;
            ++lines;
            if (got.r < 100 || got.g < 140) {
              ++failures;
              ADD_FAILURE() << "no surface line at " << X << "," << Y << ": " << text(got);
            }
          } else {
            known = false;  // an antialiased edge of a line
          }
        } else {
          known = false;  // an antialiased edge of the pill or of its inside
        }
        if (!known) continue;
        ++checked;
        if (!close(got, want, 1.01)) {
          ++failures;
          ADD_FAILURE() << "pixel " << i << "," << j << " (" << X << "," << Y << "): got " << text(got) << ", want "
                        << text(want);
        }
      }
    }
    EXPECT_GT(checked, rect.width * rect.height * s * s / 2);
    EXPECT_GT(fills, 100);
    if (c.current != p.height) {
      EXPECT_GT(bodies, 100);
      EXPECT_GT(lines, 5);
    } else {
      EXPECT_EQ(bodies, 0);  // the first frame: the line lies below the round end
    }
    all_glints += glints;
  }
  EXPECT_GT(all_glints, 20);
}

TEST(WavePainter, TheBodyNeverLeavesThePill) {
  // Full to the top and beyond: the blue stays inside the padding box's rounded corners.
  const PillGeometry pill{3, 6, 80, 248, 1, 100, 1};
  WavePainter painter(pill);
  painter.render(-20, 0);
  cairo_surface_t* surface = painter.surface();
  const WaveRect rect = painter.rect();
  const Px fill = premul(kPillFill);
  // The top left corner of the box, outside the round end: transparent.
  EXPECT_TRUE(close(read(surface, 0, 0), {0, 0, 0, 0}, 0));
  EXPECT_TRUE(close(read(surface, 5, 5), {0, 0, 0, 0}, 0));
  // Under the border: the fill only, though the body reaches above and beside it.
  EXPECT_TRUE(close(read(surface, 0, 124), fill, 1.01)) << text(read(surface, 0, 124));
  EXPECT_TRUE(close(read(surface, 79, 124), fill, 1.01)) << text(read(surface, 79, 124));
  // The top and bottom rows: the round ends' antialiased edge, no blue.
  for (int row : {0, 247}) {
    const Px edge = read(surface, 40, row);
    EXPECT_GT(edge.a, 200) << row;
    EXPECT_LT(edge.b - edge.r, 10) << row << ": " << text(edge);
  }
  // Just inside: the body's deep end.
  const Px deep = read(surface, 40, 245);
  EXPECT_LT(deep.r, 2);
  EXPECT_GT(deep.b, 160);
  EXPECT_EQ(rect, (WaveRect{3, 6, 80, 248}));
}

// The rectangle around the pixels that differ from the render before, found by comparing
// the two frames' pixels here, at scale 1 and 2.
TEST(WavePainter, ChangedIsTheBoxAroundThePixelsThatDiffer) {
  struct Frame {
    double current, t;
  };
  for (int scale : {1, 2}) {
    WavePainter painter({3, 6, 80, 248, 1, 100, scale});
    const int w = painter.rect().width * scale, h = painter.rect().height * scale;
    painter.render(124, 0);
    EXPECT_EQ(painter.changed(), (WaveRect{0, 0, w, h})) << "the first frame is new everywhere";
    auto copy = [&] {
      cairo_surface_t* s = painter.surface();
      const int stride = cairo_image_surface_get_stride(s);
      std::vector<std::uint32_t> px(std::size_t(w) * h);
      for (int y = 0; y < h; ++y)
        std::memcpy(&px[std::size_t(y) * w], cairo_image_surface_get_data(s) + std::ptrdiff_t(y) * stride,
                    std::size_t(w) * 4);
      return px;
    };
    std::vector<std::uint32_t> before = copy();
    for (const Frame f : {Frame{124, 0}, Frame{124, 33}, Frame{124.001, 66}, Frame{60, 66}, Frame{248, 99},
                          Frame{248, 99}, Frame{0, 500}}) {
      painter.render(f.current, f.t);
      const std::vector<std::uint32_t> now = copy();
      int x0 = w, y0 = h, x1 = -1, y1 = -1;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (now[std::size_t(y) * w + x] != before[std::size_t(y) * w + x])
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      const WaveRect want = x1 < 0 ? WaveRect{} : WaveRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
      EXPECT_EQ(painter.changed(), want) << "scale " << scale << ", surface " << f.current << " at " << f.t;
      before = now;
    }
  }
}

// A painter that has run for a while (and so paints only the rows its lines reach once the
// surface stands still) shows exactly what a new painter draws of the same frame, through a
// rise, a settled surface, a new percentage and a settled one again, at scale 1 and 2, for
// a pill with a border and one without.
TEST(WavePainter, RepaintingOnlyTheLinesRowsGivesTheWholeFrame) {
  for (const PillGeometry pill : {PillGeometry{3, 6, 80, 248, 1, 100, 1}, PillGeometry{3, 6, 80, 248, 1, 100, 2},
                                  PillGeometry{0.5, 2.25, 61.5, 120, 0, 30, 1}}) {
    WavePainter painter(pill);
    WaveMotion motion(pill.height);
    const int h = painter.rect().height * pill.scale;
    int partial = 0;
    for (int frame = 0; frame < 1100; ++frame) {
      const double t = frame * 33.333;
      motion.advance_to(frame < 600 ? 50 : 80, t);
      painter.render(motion.current(), t);
      const auto [row0, row1] = painter.painted_rows();
      if (row1 - row0 < h) ++partial;
      if (frame % 9 != 0 && frame != 599 && frame != 600) continue;
      WavePainter fresh(pill);
      fresh.render(motion.current(), t);
      cairo_surface_t* a = painter.surface();
      cairo_surface_t* b = fresh.surface();
      const int stride = cairo_image_surface_get_stride(a);
      ASSERT_EQ(std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), std::size_t(stride) * h),
                0)
          << "scale " << pill.scale << ", frame " << frame << " (rows " << row0 << ".." << row1 << " painted)";
    }
    // The surface stands still after some 7.5 s of a rise: the rest of each run repaints less.
    EXPECT_GT(partial, 600) << "scale " << pill.scale;
  }
}

TEST(WavePainter, AnEmptyPillPaintsNothing) {
  WavePainter painter({0, 0, 0, 0, 1, 100, 1});
  painter.render(0, 0);
  EXPECT_EQ(painter.surface(), nullptr);
}

// ---------------------------------------------------------------------------------------
// The page's report

TEST(WaveReport, ReadsThePillAndThePercentage) {
  const nlohmann::json report = {{"percent", 65}, {"x", 3},      {"y", 6},        {"width", 80},
                                 {"height", 248}, {"border", 1}, {"radius", 100}, {"scale", 2}};
  const auto spec = core::wave_report_from_payload(report);
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->pill, (PillGeometry{3, 6, 80, 248, 1, 100, 2}));
  EXPECT_DOUBLE_EQ(spec->percent, 65);

  // Fractions stay; the device scale becomes whole device pixels.
  nlohmann::json fractional = report;
  fractional["x"] = -15.5;
  fractional["percent"] = 30.5;
  fractional["scale"] = 1.25;
  const auto f = core::wave_report_from_payload(fractional);
  ASSERT_TRUE(f);
  EXPECT_DOUBLE_EQ(f->pill.x, -15.5);
  EXPECT_DOUBLE_EQ(f->percent, 30.5);
  EXPECT_EQ(f->pill.scale, 1);

  struct Bad {
    const char* key;
    nlohmann::json value;
  };
  const Bad bad[] = {
      {"percent", "65"}, {"percent", nullptr}, {"x", true},    {"width", 0},
      {"height", -248},  {"width", 5000},      {"border", -1}, {"radius", -3},
      {"scale", 0},      {"scale", 9},         {"y", 1e9},     {"height", nlohmann::json::array()},
  };
  for (const auto& b : bad) {
    nlohmann::json broken = report;
    broken[b.key] = b.value;
    EXPECT_FALSE(core::wave_report_from_payload(broken)) << b.key << " = " << b.value.dump();
    nlohmann::json missing = report;
    missing.erase(b.key);
    EXPECT_FALSE(core::wave_report_from_payload(missing)) << "without " << b.key;
  }
  for (const nlohmann::json& other : {nlohmann::json(nullptr), nlohmann::json("wave"), nlohmann::json::array({1, 2})})
    EXPECT_FALSE(core::wave_report_from_payload(other)) << other.dump();
}

// ---------------------------------------------------------------------------------------
// Where the wave's window goes

struct PlaceCase {
  const char* what;
  FollowedWindow toolbar;
  std::optional<WaveRect> wave;
  bool composited;
  WaveWindowPlace expected;
};

TEST(WaveWindowPlace, FollowsTheToolbarOnlyWhileThereIsSomethingToShow) {
  const WaveRect pill{3, 6, 80, 248};
  const PlaceCase cases[] = {
      {"shown toolbar, a wave", {true, 1740, 30}, pill, true, {true, 1743, 36, 80, 248}},
      {"the toolbar dragged left of the screen", {true, -50, -4}, pill, true, {true, -47, 2, 80, 248}},
      {"a pill laid out at a negative place",
       {true, 100, 100},
       WaveRect{-2, -1, 90, 262},
       true,
       {true, 98, 99, 90, 262}},
      {"hidden toolbar: hidden, at the wave's place", {false, 1740, 30}, pill, true, {false, 1743, 36, 80, 248}},
      {"no wave", {true, 1740, 30}, std::nullopt, true, {false, 0, 0, 0, 0}},
      {"an empty wave", {true, 1740, 30}, WaveRect{3, 6, 0, 248}, true, {false, 1743, 36, 0, 248}},
      {"no compositor shows it through the toolbar", {true, 1740, 30}, pill, false, {false, 1743, 36, 80, 248}},
  };
  for (const PlaceCase& c : cases)
    EXPECT_EQ(wave_window_place(c.toolbar, c.wave ? &*c.wave : nullptr, c.composited), c.expected) << c.what;
}

// ---------------------------------------------------------------------------------------
// The wave's own window below a toolbar window, on a private X server with a compositor

using namespace std::chrono_literals;
using test_support::pump_for;
using test_support::pump_until;

constexpr int kWindowW = 86, kWindowH = 260;
const PillGeometry kPill{3, 6, 80, 248, 1, 100, 1};

class WaveWindow : public ::testing::Test {
 protected:
  static inline test_support::PrivateDisplay display_;
  static inline pid_t compositor_ = -1;
  static void SetUpTestSuite() {
    if (!display_.start(640, 480, {"xcompmgr"})) return;
    compositor_ = test_support::spawn({"xcompmgr"}, /*quiet=*/true);
    pump_until([] { return gdk_screen_is_composited(gdk_screen_get_default()) != 0; });
  }
  static void TearDownTestSuite() {
    test_support::end_process(compositor_);
    compositor_ = -1;
    display_.stop();
  }

  void SetUp() override {
    if (!display_.skip_reason().empty()) GTEST_SKIP() << display_.skip_reason();
    if (!display_.failure().empty()) GTEST_FAIL() << display_.failure();
    ASSERT_TRUE(gdk_screen_is_composited(gdk_screen_get_default())) << "xcompmgr does not composite the screen";
    // As the toolbar window is: transparent, a widget that takes the pointer over all of it.
    toolbar_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(toolbar_), FALSE);
    shell::use_transparent_visual(toolbar_);
    shell::clear_each_frame(toolbar_);
    GtkWidget* content = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(content), FALSE);
    gtk_widget_set_size_request(content, kWindowW, kWindowH);
    gtk_container_add(GTK_CONTAINER(toolbar_), content);
    gtk_window_move(GTK_WINDOW(toolbar_), 100, 50);
    wave_ = std::make_unique<ToolbarWave>();
    wave_->follow(toolbar_);
  }

  void TearDown() override {
    if (toolbar_) gtk_widget_destroy(toolbar_);
    wave_.reset();
    pump_for(50ms);
  }

  // Shows the toolbar; with a wave set, its window comes too.
  void show() {
    gtk_widget_show_all(toolbar_);
    ASSERT_TRUE(pump_until(
        [&] { return gtk_widget_get_mapped(toolbar_) && (!wave_->spec() || gtk_widget_get_mapped(wave_->window())); }));
  }

  static Display* dpy() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
  static ::Window xid(GtkWidget* w) { return gdk_x11_window_get_xid(gtk_widget_get_window(w)); }

  // Where the X server has the wave's window, on the screen.
  WaveWindowPlace server_place() {
    WaveWindowPlace p;
    GdkWindow* g = gtk_widget_get_window(wave_->window());
    if (!g) return p;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy(), xid(wave_->window()), &a)) return p;
    ::Window child = 0;
    XTranslateCoordinates(dpy(), xid(wave_->window()), DefaultRootWindow(dpy()), 0, 0, &p.x, &p.y, &child);
    p.shown = a.map_state == IsViewable;
    p.width = a.width;
    p.height = a.height;
    return p;
  }
  // True when the X server stacks the wave's window directly below the toolbar window.
  bool wave_right_below() {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy(), DefaultRootWindow(dpy()), &root, &parent, &children, &n)) return false;
    bool right = false;
    for (unsigned i = 1; i < n; ++i)
      if (children[i] == xid(toolbar_)) right = children[i - 1] == xid(wave_->window());
    XFree(children);
    return right;
  }

  // The wave window's pixel as the X server holds it (premultiplied ARGB), at the toolbar
  // window's (x, y); 0 outside it.
  std::uint32_t pixel(int x, int y) {
    const WaveRect r = wave_->painter() ? wave_->painter()->rect() : WaveRect{};
    if (x < r.x || y < r.y || x >= r.x + r.width || y >= r.y + r.height) return 0;
    XImage* image = XGetImage(dpy(), xid(wave_->window()), x - r.x, y - r.y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const auto v = static_cast<std::uint32_t>(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return v;
  }
  // The pixel the painter holds for the toolbar window's (x, y).
  std::uint32_t painted(int x, int y) {
    const WavePainter* p = wave_->painter();
    if (!p || !p->surface()) return 0;
    const auto r = p->rect();
    // Outside the painter's rectangle the window holds nothing.
    if (x < r.x || y < r.y || x >= r.x + r.width || y >= r.y + r.height) return 0;
    cairo_surface_t* s = p->surface();
    const unsigned char* data = cairo_image_surface_get_data(s);
    return reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y - p->rect().y) *
                                                             cairo_image_surface_get_stride(s))[x - p->rect().x];
  }
  // The screen as the compositor shows it.
  static std::uint32_t screen_pixel(int x, int y) {
    XImage* image = XGetImage(dpy(), DefaultRootWindow(dpy()), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const auto v = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xffffffu;
    XDestroyImage(image);
    return v;
  }

  static WaveReport spec(double percent, PillGeometry pill = kPill) { return {pill, percent}; }

  GtkWidget* toolbar_ = nullptr;
  std::unique_ptr<ToolbarWave> wave_;
};

TEST_F(WaveWindow, DrawsTheReportedWaveWhileShown) {
  wave_->apply(spec(50));
  EXPECT_FALSE(wave_->ticking()) << "nothing to animate before the toolbar is shown";
  EXPECT_FALSE(gtk_widget_get_visible(wave_->window()));
  show();
  EXPECT_EQ(server_place(), (WaveWindowPlace{true, 103, 56, 80, 248}));
  EXPECT_TRUE(pump_until([&] { return wave_right_below(); })) << "the wave is not stacked right below the toolbar";
  ASSERT_TRUE(pump_until([&] { return wave_->ticking() && wave_->frames() > 5; })) << "the wave does not animate";
  // Seconds into the wave, the surface nears half the pill; deep down the body is drawn.
  ASSERT_TRUE(pump_until([&] { return std::abs(wave_->surface_height() - 124) < 2; }, 10s));
  for (auto [x, y] : {std::pair{43, 240}, std::pair{20, 200}, std::pair{43, 20}, std::pair{3, 6}, std::pair{43, 130}}) {
    std::uint32_t shown = 0;
    // What the X server shows is the frame last painted (the next may be drawn meanwhile).
    const bool matched = pump_until([&] {
      shown = pixel(x, y);
      return shown == painted(x, y);
    });
    EXPECT_TRUE(matched) << x << "," << y << ": " << std::hex << shown << " against " << painted(x, y);
  }
  EXPECT_EQ(pixel(3, 6), 0u) << "outside the round end";
  EXPECT_EQ(pixel(43, 240) >> 24, 255u) << "the body is opaque";
  EXPECT_EQ(pixel(43, 20) >> 24, 240u) << "the fill is 0.94 opaque";
  // The compositor shows it through the transparent toolbar window: the deep body's blue.
  EXPECT_TRUE(pump_until([&] { return screen_pixel(100 + 43, 50 + 240) == (painted(43, 240) & 0xffffffu); }))
      << std::hex << screen_pixel(143, 290) << " against " << painted(43, 240);
  // Frames send only what changed: the level held, the rows around the surface.
  const auto frames = wave_->frames();
  const auto sent = wave_->pixels_sent();
  pump_for(500ms);
  ASSERT_GT(wave_->frames(), frames + 5);
  EXPECT_GT(wave_->pixels_sent(), sent);
  EXPECT_LT(double(wave_->pixels_sent() - sent) / double(wave_->frames() - frames), 0.5 * 80 * 248);
}

TEST_F(WaveWindow, StopsWhileHiddenAndWhenTheWaveGoes) {
  wave_->apply(spec(65));
  show();
  ASSERT_TRUE(pump_until([&] { return wave_->ticking(); }));
  gtk_widget_hide(toolbar_);
  ASSERT_TRUE(pump_until([&] { return !wave_->ticking(); })) << "a hidden wave still ticks";
  EXPECT_FALSE(server_place().shown) << "the wave stays on screen without its toolbar";
  const auto frozen = wave_->frames();
  pump_for(300ms);
  EXPECT_EQ(wave_->frames(), frozen);

  // Shown again, it goes on from where it stood.
  const double stood = wave_->surface_height();
  show();
  ASSERT_TRUE(pump_until([&] { return wave_->ticking() && wave_->frames() > frozen + 2; }));
  EXPECT_LT(wave_->surface_height(), stood);
  EXPECT_GT(wave_->surface_height(), wave_approach(stood, wave_target(65, 248), 40));
  EXPECT_TRUE(pump_until([&] { return wave_right_below(); }));

  // No wave: nothing ticks and the window goes.
  wave_->apply(std::nullopt);
  EXPECT_FALSE(wave_->ticking());
  EXPECT_EQ(wave_->painter(), nullptr);
  EXPECT_TRUE(pump_until([&] { return !server_place().shown; }));
  // A wave again: the window comes back.
  wave_->apply(spec(20));
  EXPECT_TRUE(pump_until([&] { return server_place().shown && wave_->ticking(); }));
}

// The toolbar moves (dragged, or hidden, moved and shown again): the wave's window goes
// with it and stays right below it.
TEST_F(WaveWindow, FollowsTheToolbarWhereverItGoes) {
  wave_->apply(spec(50));
  show();
  struct Move {
    const char* what;
    int x, y;
    bool hidden_meanwhile;
  };
  for (const Move& m : {Move{"dragged left", 40, 50, false}, Move{"dragged down", 40, 200, false},
                        Move{"moved while hidden", 300, 20, true}, Move{"partly off the screen", -30, 10, false}}) {
    if (m.hidden_meanwhile) gtk_widget_hide(toolbar_);
    gtk_window_move(GTK_WINDOW(toolbar_), m.x, m.y);
    if (m.hidden_meanwhile) gtk_widget_show(toolbar_);
    const WaveWindowPlace want{true, m.x + 3, m.y + 6, 80, 248};
    EXPECT_TRUE(pump_until([&] { return server_place() == want && wave_right_below(); }))
        << m.what << ": at " << server_place().x << "," << server_place().y
        << (wave_right_below() ? "" : ", not right below");
  }
  // Another window raised over the toolbar leaves the wave right below the toolbar.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(other), 0, 0);
  gtk_widget_show(other);
  pump_until([&] { return gtk_widget_get_mapped(other); });
  gdk_window_raise(gtk_widget_get_window(toolbar_));
  gtk_window_move(GTK_WINDOW(toolbar_), 60, 60);
  EXPECT_TRUE(pump_until([&] {
    return server_place() == WaveWindowPlace{true, 63, 66, 80, 248} && wave_right_below();
  }));
  gtk_widget_destroy(other);
}

TEST_F(WaveWindow, ANewPercentMovesOnAMovedPillStartsAnew) {
  show();
  wave_->apply(spec(100));
  ASSERT_TRUE(pump_until([&] { return wave_->surface_height() < 100; }, 10s));
  // The level changes: the surface turns round from where it is.
  const double before = wave_->surface_height();
  wave_->apply(spec(0));
  EXPECT_NEAR(wave_->surface_height(), before, 30);
  ASSERT_TRUE(pump_until([&] { return wave_->surface_height() > before + 10; }));
  // The pill moved: the wave starts empty again, at its new place.
  PillGeometry moved = kPill;
  moved.y = 4;
  wave_->apply(spec(100, moved));
  EXPECT_NEAR(wave_->surface_height(), 248, 1e-9);
  EXPECT_EQ(wave_->painter()->rect(), (WaveRect{3, 4, 80, 248}));
  EXPECT_TRUE(pump_until([&] { return server_place() == WaveWindowPlace{true, 103, 54, 80, 248}; }));
}

// Another program (a window manager minimising it or changing workspaces, xdotool) unmaps
// the toolbar: GTK still takes it for mapped, yet the wave goes with it and stops, and
// comes back when the toolbar is mapped again.
TEST_F(WaveWindow, GoesAndStopsWhenAnotherProgramUnmapsTheToolbar) {
  wave_->apply(spec(40));
  show();
  ASSERT_TRUE(pump_until([&] { return wave_->ticking() && server_place().shown; }));
  Display* other = XOpenDisplay(DisplayString(dpy()));
  ASSERT_NE(other, nullptr);
  XUnmapWindow(other, xid(toolbar_));
  XSync(other, False);
  EXPECT_TRUE(pump_until([&] { return !server_place().shown && !wave_->ticking(); }))
      << "the wave stays on the screen without its toolbar" << (wave_->ticking() ? ", and animates" : "");
  const auto frozen = wave_->frames();
  pump_for(200ms);
  EXPECT_EQ(wave_->frames(), frozen);

  XMapWindow(other, xid(toolbar_));
  XSync(other, False);
  EXPECT_TRUE(pump_until([&] { return server_place().shown && wave_->ticking() && wave_right_below(); }));
  XCloseDisplay(other);
}

TEST_F(WaveWindow, GoesQuietlyWithItsWindow) {
  wave_->apply(spec(50));
  show();
  ASSERT_TRUE(pump_until([&] { return wave_->ticking(); }));
  gtk_widget_destroy(toolbar_);
  toolbar_ = nullptr;
  EXPECT_EQ(wave_->toolbar(), nullptr);
  EXPECT_FALSE(wave_->ticking());
  EXPECT_TRUE(pump_until([&] { return !server_place().shown; }));
  wave_->apply(spec(30));  // a late report changes nothing and crashes nothing
  pump_for(100ms);
  EXPECT_FALSE(wave_->ticking());
  EXPECT_FALSE(gtk_widget_get_visible(wave_->window()));
}

// The page's own canvas drawing of the same frame, rendered by the web engine the program
// uses (without accelerated compositing, as every view of the program): the native picture
// (the fill and the wave, without the page's border) must be the same but for antialiased
// edges, which two rasterizers draw a little differently.
TEST_F(WaveWindow, MatchesThePagesCanvasDrawingOfTheSameFrame) {
  std::ifstream in(std::string(OMBRA_SOURCE_DIR) + "/tests/support/toolbar_wave_canvas.js");
  std::stringstream js;
  js << in.rdbuf();
  ASSERT_FALSE(js.str().empty());

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  GtkWidget* page_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(page_window), FALSE);
  gtk_widget_set_size_request(view, kWindowW, kWindowH);
  gtk_container_add(GTK_CONTAINER(page_window), view);
  gtk_window_move(GTK_WINDOW(page_window), 300, 50);
  gtk_widget_show_all(page_window);

  struct Frame {
    double current, t;
  };
  int page = 0;
  for (const Frame f : {Frame{124, 0}, Frame{60.5, 12345}, Frame{190, 777}}) {
    const std::string drawn = "drawn " + std::to_string(++page);
    SCOPED_TRACE(testing::Message() << "surface " << f.current << " at " << f.t);
    // The pill as the page styles it, its border transparent: the page draws that itself.
    const std::string html =
        "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
        "html, body { margin: 0; width: 100%; height: 100%; background: transparent; display: flex;"
        " align-items: center; justify-content: center; overflow: hidden; }"
        ".pill { position: relative; box-sizing: border-box; width: 80px; height: 248px;"
        " border: 1px solid transparent; border-radius: 100px; background: rgba(25, 27, 32, 0.94);"
        " overflow: hidden; }"
        "canvas { position: absolute; left: 0; top: 0; }"
        "</style></head><body><div class=\"pill\"><canvas></canvas></div><script>" +
        js.str() + "\nwave(document.querySelector('canvas'), document.querySelector('.pill')).frame(" +
        std::to_string(f.current) + ", " + std::to_string(f.t) +
        ");\nrequestAnimationFrame(() => requestAnimationFrame(() => { document.title = '" + drawn +
        "'; }));</script>"
        "</body></html>";
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "about:blank");
    ASSERT_TRUE(pump_until(
        [&] {
          const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
          return title && title == drawn;
        },
        30s))
        << "the page did not draw";

    cairo_surface_t* shot = nullptr;
    webkit_web_view_get_snapshot(
        WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer out) {
          *static_cast<cairo_surface_t**>(out) =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        },
        &shot);
    ASSERT_TRUE(pump_until([&] { return shot != nullptr; }, 20s)) << "no snapshot";
    ASSERT_EQ(cairo_image_surface_get_width(shot), kWindowW);
    ASSERT_EQ(cairo_image_surface_get_height(shot), kWindowH);

    WavePainter painter(kPill);
    painter.render(f.current, f.t);
    cairo_surface_t* native = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindowW, kWindowH);
    cairo_t* cr = cairo_create(native);
    cairo_set_source_surface(cr, painter.surface(), painter.rect().x, painter.rect().y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(native);
    cairo_surface_flush(shot);

    std::vector<double> diffs;
    double worst = 0;
    int worst_x = 0, worst_y = 0;
    for (int y = 0; y < kWindowH; ++y)
      for (int x = 0; x < kWindowW; ++x) {
        const Px a = read(native, x, y), b = read(shot, x, y);
        const double d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
        diffs.push_back(d);
        if (d > worst) worst = d, worst_x = x, worst_y = y;
      }
    cairo_surface_destroy(native);
    cairo_surface_destroy(shot);
    std::sort(diffs.begin(), diffs.end());
    const double p95 = diffs[diffs.size() * 95 / 100];
    const double p99 = diffs[diffs.size() * 99 / 100];
    double mean = 0;
    for (double d : diffs) mean += d;
    mean /= double(diffs.size());
    RecordProperty("worst", std::to_string(worst));
    std::printf("  surface %.1f at %.0f ms: mean %.3f, 95th %.0f, 99th %.0f, worst %.0f at %d,%d (of 255)\n", f.current,
                f.t, mean, p95, p99, worst, worst_x, worst_y);
    // Inside the shapes the two agree to a unit; only the pill's edge and the lines differ.
    EXPECT_LE(p95, 2);
    EXPECT_LE(p99, 24);
    EXPECT_LT(mean, 1.5);
  }
  gtk_widget_destroy(page_window);
}

}  // namespace
}  // namespace drawing
