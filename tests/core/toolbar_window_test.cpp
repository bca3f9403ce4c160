// The accessibility toolbar: the position file's reader and writer, the default place on
// the primary monitor, the position cache, and the toolbar window itself on a private
// Xvfb server (opening, raising, hiding, moving and what each remembers).
#include "core/toolbar_window.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app.h"
#include "shell/main_thread.h"
#include "support/x_display.h"

namespace core {

// Readable failures.
void PrintTo(const WindowPos& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::string_literals::operator""s;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A fresh folder under the system's temporary folder, removed at the end of the test.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "ombra-toolbar-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------------------------------
// Reading the position file

struct Accepted {
  const char* name;
  std::string text;
  WindowPos pos;
};

TEST(ReadWindowPos, AcceptsAnObjectOrAPairWithBlanksAround) {
  const Accepted cases[] = {
      {"written form", R"({"x":1740,"y":30})", {1740, 30}},
      {"spaces and a negative", R"({"x": -5, "y": 40})", {-5, 40}},
      {"members in the other order", R"({"y":2,"x":1})", {1, 2}},
      {"other member skipped", R"({"y": 2, "x": 1, "z": [0]})", {1, 2}},
      {"pair", "[300, 200]", {300, 200}},
      {"pair of negatives", "[-1,-2]", {-1, -2}},
      {"blanks around", " \t\r\n{\"x\":1,\"y\":2}\n\r\t ", {1, 2}},
      {"blanks inside", "{ \"x\" :\t3 ,\r\n\"y\"\n: 4 }", {3, 4}},
      {"32-bit bounds", R"({"x":-2147483648,"y":2147483647})", {kMin, kMax}},
      {"32-bit bounds as a pair", "[2147483647,-2147483648]", {kMax, kMin}},
      {"zeros", R"({"x":0,"y":-0})", {0, 0}},
      {"escaped member name", R"({"\u0078":7,"\u0079":8})", {7, 8}},
      {"other members of every kind",
       R"({"a":null,"b":true,"c":1.5e300,"d":"\u00e9\ud83d\ude00","e":[[[]]],"f":{},"x":1,"y":2,"g":-99999999999999999999})",
       {1, 2}},
      {"x and y nested in a skipped member", R"({"n":{"x":"no","y":[1,2,3],"z":{"x":1.5}},"x":9,"y":10})", {9, 10}},
      {"skipped member repeated", R"({"z":1,"x":1,"z":2,"y":2})", {1, 2}},
      {"UTF-8 text in a skipped member",
       "{\"t\":\"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80\",\"x\":5,\"y\":6}",
       {5, 6}},
      {"deeply nested skipped member",
       "{\"d\":" + std::string(5000, '[') + std::string(5000, ']') + ",\"x\":1,\"y\":1}",
       {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pos = read_window_pos(c.text);
    ASSERT_TRUE(pos.has_value()) << pos.error();
    EXPECT_EQ(*pos, c.pos);
  }
}

struct Refused {
  const char* name;
  std::string text;
};

TEST(ReadWindowPos, RefusesEverythingElse) {
  const Refused cases[] = {
      // Nothing, or a value of another kind.
      {"empty", ""},
      {"only blanks", " \t\r\n"},
      {"null", "null"},
      {"number", "5"},
      {"text", R"("{\"x\":1,\"y\":2}")"},
      {"flag", "true"},
      // Members missing, repeated or of the wrong kind.
      {"empty object", "{}"},
      {"y missing", R"({"x": 1})"},
      {"x missing", R"({"y": 1, "z": 2})"},
      {"upper-case names", R"({"X":1,"Y":2})"},
      {"x repeated", R"({"x": 1, "x": 2, "y": 3})"},
      {"y repeated", R"({"x":1,"y":2,"y":2})"},
      {"x as text", R"({"x":"1","y":2})"},
      {"x null", R"({"x":null,"y":2})"},
      {"x a flag", R"({"x":true,"y":0})"},
      {"x an array", R"({"x":[1],"y":2})"},
      {"x an object", R"({"x":{},"y":2})"},
      // Numbers that are not 32-bit integers.
      {"fraction", R"({"x": 1, "y": 2.5})"},
      {"whole fraction", R"({"x":1.0,"y":2})"},
      {"exponent", R"({"x":1e2,"y":2})"},
      {"upper-case exponent", R"({"x":1E0,"y":0})"},
      {"negative zero fraction", R"({"x":-0.0,"y":0})"},
      {"one past the top", R"({"x": 2147483648, "y": 0})"},
      {"one past the bottom", R"({"x":0,"y":-2147483649})"},
      {"beyond 64 bits", "[18446744073709551616,0]"},
      {"largest unsigned 64-bit", "[18446744073709551615,0]"},
      {"leading zero", "[01,2]"},
      {"plus sign", "[+1,2]"},
      {"hexadecimal", "[0x10,2]"},
      {"not a number", "[NaN,1]"},
      {"infinity", "[Infinity,1]"},
      // Arrays of another length or content.
      {"empty array", "[]"},
      {"one element", "[1]"},
      {"three elements", "[1, 2, 3]"},
      {"nested element", "[1,[2]]"},
      {"text element", R"([1,"2"])"},
      {"fraction element", "[1,2.0]"},
      // Further text, or text that is not one JSON value.
      {"word after", R"({"x":1,"y":2} x)"},
      {"second value after", R"({"x":1,"y":2}{})"},
      {"comma after", "[1,2],"},
      {"NUL after", "{\"x\":1,\"y\":2}\0"s},
      {"NUL before", "\0[1,2]"s},
      {"NUL and text after", "[1,2]\0garbage"s},
      {"NUL in a skipped text", "{\"x\":1,\"y\":2,\"s\":\"a\0b\"}"s},
      {"line comment after", R"({"x":1,"y":2}//c)"},
      {"block comment before", "/*c*/[1,2]"},
      {"trailing comma in object", R"({"x":1,"y":2,})"},
      {"trailing comma in array", "[1,2,]"},
      {"single quotes", "{'x':1,'y':2}"},
      {"bare names", "{x:1,y:2}"},
      {"unclosed object", R"({"x":1,"y":2)"},
      {"unclosed array", "[1,2"},
      {"raw tab in a skipped text", "{\"x\":1,\"y\":2,\"s\":\"a\tb\"}"},
      // Blanks of other kinds.
      {"form feed before", "\f[1,2]"},
      {"vertical tab after", "[1,2]\v"},
      {"no-break space before", "\xC2\xA0[1,2]"},
      {"byte-order mark before", "\xEF\xBB\xBF{\"x\":1,\"y\":2}"},
      // Text that is not UTF-8, even where the value would be skipped.
      {"stray byte in a skipped text", "{\"x\":1,\"y\":2,\"n\":\"\xFF\"}"},
      {"overlong encoding in a skipped text", "{\"x\":1,\"y\":2,\"n\":\"\xC0\xAF\"}"},
      {"encoded surrogate in a skipped text", "{\"x\":1,\"y\":2,\"n\":\"\xED\xA0\x80\"}"},
      {"truncated sequence in a skipped text", "{\"x\":1,\"y\":2,\"n\":\"\xE2\x82\"}"},
      {"Latin-1 name", "{\"x\":1,\"y\":2,\"\xE9\":0}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pos = read_window_pos(c.text);
    if (pos) {
      ADD_FAILURE() << "read as (" << pos->x << ", " << pos->y << ")";
    } else {
      EXPECT_FALSE(pos.error().empty());
    }
  }
}

// ---------------------------------------------------------------------------------------
// Writing the position file, and the path it lives at

TEST(WindowPosFile, WrittenFormIsCompactAndReadsBack) {
  struct Case {
    WindowPos pos;
    const char* text;
  } cases[] = {
      {{1740, 30}, R"({"x":1740,"y":30})"},
      {{105, 97}, R"({"x":105,"y":97})"},
      {{-5, 40}, R"({"x":-5,"y":40})"},
      {{0, 0}, R"({"x":0,"y":0})"},
      {{kMin, kMax}, R"({"x":-2147483648,"y":2147483647})"},
  };
  TempDir dir;
  const fs::path file = dir.path / "floating_pos.json";
  // A long text first: every later write must replace it whole.
  spit(file, std::string(200, ' ') + R"({"x":123456789,"y":-123456789})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(window_pos_text(c.pos), c.text);
    ASSERT_TRUE(write_window_pos(file, c.pos).has_value());
    EXPECT_EQ(slurp(file), c.text);
    EXPECT_EQ(load_window_pos(file), c.pos);
    // No helper file is left beside it.
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"floating_pos.json"});
  }
}

TEST(WindowPosFile, FailedWritesReportAndLeaveNothingBehind) {
  TempDir dir;
  // The folder is missing.
  auto missing = write_window_pos(dir.path / "absent" / "floating_pos.json", {1, 2});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // The name is taken by a folder: the text cannot take its place.
  fs::create_directories(dir.path / "floating_pos.json" / "inside");
  auto taken = write_window_pos(dir.path / "floating_pos.json", {1, 2});
  ASSERT_FALSE(taken.has_value());
  EXPECT_NE(taken.error().find("(os error"), std::string::npos) << taken.error();
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"floating_pos.json"});
}

TEST(WindowPosFile, LoadGivesNothingForAMissingUnreadableOrRefusedFile) {
  TempDir dir;
  EXPECT_EQ(load_window_pos(dir.path / "none.json"), std::nullopt);
  fs::create_directory(dir.path / "folder.json");
  EXPECT_EQ(load_window_pos(dir.path / "folder.json"), std::nullopt);
  spit(dir.path / "bad.json", R"({"x":1,"y":2.5})");
  EXPECT_EQ(load_window_pos(dir.path / "bad.json"), std::nullopt);
  spit(dir.path / "empty.json", "");
  EXPECT_EQ(load_window_pos(dir.path / "empty.json"), std::nullopt);
  // A long file is read whole, not just its first block.
  spit(dir.path / "long.json", "{\"pad\":\"" + std::string(100000, 'p') + "\",\"x\":3,\"y\":4}");
  EXPECT_EQ(load_window_pos(dir.path / "long.json"), (WindowPos{3, 4}));
}

// Writes close together from several threads, read all the while: a reader only ever
// finds a whole position, and the file ends with one of the written texts.
TEST(WindowPosFile, ConcurrentWritesNeverShowAPartialFile) {
  TempDir dir;
  const fs::path file = dir.path / "floating_pos.json";
  const WindowPos written[] = {{1, 2}, {-2147483648, 2147483647}, {1740, 30}, {-5, 0}};
  ASSERT_TRUE(write_window_pos(file, written[0]).has_value());
  std::atomic<bool> stop{false};
  std::atomic<int> bad_reads{0}, reads{0};
  std::thread reader([&] {
    while (!stop) {
      ++reads;
      if (!load_window_pos(file)) ++bad_reads;
    }
  });
  std::vector<std::thread> writers;
  for (const auto& pos : written)
    writers.emplace_back([&file, pos] {
      for (int i = 0; i < 400; ++i) (void)write_window_pos(file, pos);
    });
  for (auto& w : writers) w.join();
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(bad_reads.load(), 0);
  std::set<std::string> texts;
  for (const auto& pos : written) texts.insert(window_pos_text(pos));
  EXPECT_TRUE(texts.contains(slurp(file))) << slurp(file);
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"floating_pos.json"});
}

TEST(FloatingPosPath, CreatesTheProductFolderEveryTime) {
  TempDir dir;
  const fs::path base = dir.path / "a" / "b";
  EXPECT_EQ(floating_pos_path(base), base / "Ombravista" / "floating_pos.json");
  EXPECT_TRUE(fs::is_directory(base / "Ombravista"));
  fs::remove_all(dir.path / "a");
  // Computed anew: the folder comes back.
  EXPECT_EQ(floating_pos_path(base), base / "Ombravista" / "floating_pos.json");
  EXPECT_TRUE(fs::is_directory(base / "Ombravista"));
  // A base that cannot hold folders: the path all the same, the failure ignored.
  spit(dir.path / "plain", "x");
  EXPECT_EQ(floating_pos_path(dir.path / "plain"), dir.path / "plain" / "Ombravista" / "floating_pos.json");
}

TEST(FloatingPosPath, LivesInTheRoamingFolder) {
  TempDir dir;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
  EXPECT_EQ(floating_pos_path(), dir.path / "Ombravista" / "floating_pos.json");
  EXPECT_TRUE(fs::is_directory(dir.path / "Ombravista"));
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

// ---------------------------------------------------------------------------------------
// The default place

shell::Monitor monitor(int x, int y, int width, int height, double scale) {
  shell::Monitor m;
  m.position = {x, y};
  m.size = {width, height};
  m.scale_factor = scale;
  return m;
}

TEST(DefaultToolbarPosition, NearTheTopRightCornerOfThePrimaryMonitor) {
  struct Case {
    const char* name;
    std::optional<shell::Monitor> primary;
    WindowPos pos;
  } cases[] = {
      {"no primary monitor", std::nullopt, {100, 100}},
      {"1920 at scale 1", monitor(0, 0, 1920, 1080, 1.0), {1740, 30}},
      {"1280 at scale 1", monitor(0, 0, 1280, 800, 1.0), {1100, 30}},
      // 187.5 and 37.5 are truncated separately (224), not their sum (225).
      {"2560 at scale 1.25", monitor(0, 0, 2560, 1440, 1.25), {2336, 37}},
      {"1920 at scale 1.5", monitor(0, 0, 1920, 1080, 1.5), {1920 - 270, 45}},
      // 262.5 + 52.5: 314 after separate truncation.
      {"3000 at scale 1.75", monitor(0, 0, 3000, 2000, 1.75), {3000 - 314, 52}},
      {"3840 at scale 2", monitor(0, 0, 3840, 2160, 2.0), {3840 - 360, 60}},
      {"full width, not the height", monitor(0, 0, 1920, 200, 1.0), {1740, 30}},
      {"monitor right of another", monitor(1920, 0, 1280, 1024, 1.0), {3020, 30}},
      {"monitor above and left", monitor(-1280, -200, 1280, 1024, 1.0), {-180, -170}},
      {"scale 0", monitor(0, 0, 1920, 1080, 0.0), {1920, 0}},
      {"negative scale", monitor(0, 0, 1920, 1080, -1.0), {2100, -30}},
      {"NaN scale", monitor(10, 20, 1920, 1080, std::nan("")), {1930, 20}},
      // Both products saturate at the top; their sum wraps around to -2.
      {"huge scale", monitor(0, 0, 1920, 1080, 1e10), {1922, kMax}},
      // Both saturate at the bottom; their sum wraps around to 0.
      {"huge negative scale", monitor(0, 0, 1920, 1080, -1e10), {1920, kMin}},
      {"infinite scale", monitor(0, 0, 1920, 1080, INFINITY), {1922, kMax}},
      // Wrapping on the way that cancels out, and a result past the 32-bit top.
      {"right edge past the 32-bit top", monitor(kMax - 10, 0, 100, 100, 1.0), {kMax - 90, 30}},
      {"position past the 32-bit top", monitor(kMax - 10, 0, 300, 100, 1.0), {kMin + 109, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(default_toolbar_position(c.primary), c.pos);
  }
}

// A monitor whose visible area is all of it, or the part given.
shell::Monitor screen(int x, int y, int width, int height, double scale = 1.0) {
  shell::Monitor m = monitor(x, y, width, height, scale);
  m.work_position = m.position;
  m.work_size = m.size;
  return m;
}
shell::Monitor with_work_area(shell::Monitor m, int x, int y, int width, int height) {
  m.work_position = {x, y};
  m.work_size = {width, height};
  return m;
}

TEST(ReachableToolbarPosition, APointOffEveryScreenComesBackToTheNearestVisiblePlace) {
  const auto one = std::vector{screen(0, 0, 1920, 1080)};
  // A panel of 40 px along the top: the visible area starts below it.
  const auto panel = std::vector{with_work_area(screen(0, 0, 1920, 1080), 0, 40, 1920, 1040)};
  // Two side by side, the primary (listed first) on the right.
  const auto two = std::vector{screen(1920, 0, 1280, 1024), screen(0, 0, 1920, 1080)};
  struct Case {
    const char* name;
    std::vector<shell::Monitor> monitors;
    WindowPos stored, shown;
  } cases[] = {
      {"fully visible stays", one, {300, 200}, {300, 200}},
      {"the last place that fits stays", one, {1920 - 86, 1080 - 260}, {1920 - 86, 1080 - 260}},
      {"above and left of the screen", one, {-500, -100}, {0, 0}},
      {"a few pixels off the left edge", one, {-5, 40}, {0, 40}},
      {"below and right of the screen", one, {5000, 3000}, {1920 - 86, 1080 - 260}},
      {"one pixel past the bottom", one, {100, 1080 - 259}, {100, 1080 - 260}},
      {"at the 32-bit top", one, {kMax, kMax}, {1920 - 86, 1080 - 260}},
      {"at the 32-bit bottom", one, {kMin, 7}, {0, 7}},
      {"under a panel", panel, {1740, 30}, {1740, 40}},
      {"across two monitors side by side stays", two, {1900, 100}, {1900, 100}},
      {"on a monitor that is gone (left of both)", two, {-1500, 300}, {0, 300}},
      {"below the shorter monitor", two, {2500, 900}, {2500, 1024 - 260}},
      {"nearer the second monitor than the primary", two, {1000, 2000}, {1000, 1080 - 260}},
      {"the toolbar is twice as big at scale 2",
       std::vector{screen(0, 0, 3840, 2160, 2.0)},
       {3800, 2100},
       {3840 - 172, 2160 - 520}},
      {"an area smaller than the toolbar keeps its top-left corner",
       std::vector{screen(0, 0, 60, 100)},
       {500, 500},
       {0, 0}},
      {"no monitors: kept", {}, {-500, -100}, {-500, -100}},
      {"only empty areas: kept",
       std::vector{with_work_area(screen(0, 0, 1920, 1080), 0, 0, 0, 0)},
       {-500, -100},
       {-500, -100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reachable_toolbar_position(c.stored, c.monitors), c.shown);
  }
}

// ---------------------------------------------------------------------------------------
// The cache

TEST(WindowPosCache, LoadsUntilItHoldsAPointThenNeverAgain) {
  WindowPosCache cache;
  int loads = 0;
  EXPECT_EQ(cache.get_or_load([&] { return ++loads, std::optional<WindowPos>(); }), std::nullopt);
  EXPECT_EQ(cache.get_or_load([&] { return ++loads, std::optional<WindowPos>(); }), std::nullopt);
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(cache.get_or_load([&] { return ++loads, std::optional<WindowPos>({3, 4}); }), (WindowPos{3, 4}));
  EXPECT_EQ(cache.get_or_load([&] { return ++loads, std::optional<WindowPos>({5, 6}); }), (WindowPos{3, 4}));
  EXPECT_EQ(loads, 3);
  cache.store({7, 8});
  EXPECT_EQ(cache.get(), (WindowPos{7, 8}));
  WindowPosCache stored;
  stored.store({1, 1});
  EXPECT_EQ(stored.get_or_load([&] { return ++loads, std::optional<WindowPos>({9, 9}); }), (WindowPos{1, 1}));
  EXPECT_EQ(loads, 3);
}

TEST(AccessibilityWindowConfig, IsTheFloatingToolbar) {
  const shell::WindowConfig c = accessibility_window_config();
  EXPECT_EQ(c.label, "accessibility");
  EXPECT_EQ(c.url, "accessibility.html");
  EXPECT_EQ(c.title, "Accessibility Tool");
  // The pill (80 x 248) with its outline (3 px) fits.
  EXPECT_EQ(c.width, 86);
  EXPECT_EQ(c.height, 260);
  EXPECT_FALSE(c.resizable);
  EXPECT_FALSE(c.maximizable);
  EXPECT_FALSE(c.decorations);
  EXPECT_TRUE(c.transparent);
  EXPECT_TRUE(c.always_on_top);
  EXPECT_TRUE(c.skip_taskbar);
  EXPECT_FALSE(c.shadow);
  EXPECT_FALSE(c.x.has_value() || c.y.has_value());
  // The rest are the shell's defaults.
  const shell::WindowConfig d;
  EXPECT_EQ(c.visible, d.visible);
  EXPECT_EQ(c.focus, d.focus);
  EXPECT_EQ(c.focusable, d.focusable);
  EXPECT_EQ(c.minimizable, d.minimizable);
  EXPECT_EQ(c.closable, d.closable);
  EXPECT_EQ(c.fullscreen, d.fullscreen);
  EXPECT_EQ(c.center, d.center);
  EXPECT_EQ(c.maximized, d.maximized);
}

}  // namespace
}  // namespace core

// ---------------------------------------------------------------------------------------
// The toolbar window on a private X display

namespace core {
namespace {

using test_support::pump_until;

shell::AppContext toolbar_test_context() {
  shell::AppContext c;
  c.config.product_name = "Ombravista";
  c.config.version = "2.1.0";
  c.config.identifier = "com.ombralabs.ombravista.test";
  c.assets.lookup = [](std::string_view path) -> std::optional<std::string> {
    if (!path.ends_with(".html")) return std::nullopt;
    // Transparent but for a small red square at (40, 128) of the window, where the surface
    // of a wave at half the pill sways.
    return std::string(
        "<!doctype html><html><body style=\"background:transparent\"><div style=\"position:fixed; left:40px;"
        " top:128px; width:6px; height:6px; background:#ff0000\"></div></body></html>");
  };
  // The pages may send events (the toolbar page reports its wave).
  c.permissions.allowed = [](std::string_view key, std::string_view) { return key == "plugin:event|emit"; };
  return c;
}

// One private Xvfb (1280 x 800) for the suite, GTK on it, the test thread as the shell's
// main thread. Each test gets an empty cache and an empty roaming folder; its windows are
// closed at its end.
class ToolbarWindow : public ::testing::Test {
 protected:
  static inline test_support::PrivateDisplay display_;
  static inline std::string failure_;
  static inline shell::App* app_ = nullptr;
  static inline TempDir* home_ = nullptr;

  static void SetUpTestSuite() {
    home_ = new TempDir;
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      const fs::path dir = home_->path / var;
      fs::create_directories(dir);
      setenv(var, dir.c_str(), 1);
    }
    setenv("NO_AT_BRIDGE", "1", 1);
    if (!display_.start(1280, 800)) return;
    shell::mark_main_thread();
    shell::set_main_loop_running(true);
    // Like the shell's own, the application lives until the process ends.
    app_ = new shell::App(toolbar_test_context(), nullptr, {});
    // A hidden overlay stands in for the program's "main" window for the whole suite, so
    // every window shares its web process, as in the program.
    shell::WindowConfig overlay;
    overlay.visible = false;
    overlay.width = 10;
    overlay.height = 10;
    if (auto built = app_->build_window(overlay); !built) failure_ = "the overlay was not built: " + built.error();
  }

  static void TearDownTestSuite() {
    if (app_) close_all(/*keep_overlay=*/false);
    display_.stop();
    delete home_;
    home_ = nullptr;
  }

  // Closes the windows of a test (and the overlay at the end of the suite).
  static void close_all(bool keep_overlay = true) {
    auto remaining = [keep_overlay] {
      std::vector<std::shared_ptr<shell::Window>> out;
      for (auto& w : app_->windows())
        if (!keep_overlay || w->label() != "main") out.push_back(w);
      return out;
    };
    for (auto& w : remaining()) (void)w->close();
    pump_until([&] { return remaining().empty(); });
  }

  void SetUp() override {
    if (!display_.skip_reason().empty()) GTEST_SKIP() << display_.skip_reason();
    if (!display_.failure().empty()) GTEST_FAIL() << display_.failure();
    if (!failure_.empty()) GTEST_FAIL() << failure_;
  }
  void TearDown() override {
    if (app_) close_all();
  }

  shell::App& app() { return *app_; }
  std::shared_ptr<shell::Window> toolbar() { return app_->get_window("accessibility"); }
  fs::path file() const { return base_.path / "Ombravista" / "floating_pos.json"; }

  std::expected<void, std::string> open() { return open_accessibility_window(*app_, cache_, base_.path); }
  void move(const std::string& caller, std::int32_t dx, std::int32_t dy) {
    move_window_by(*app_, caller, dx, dy, cache_, base_.path);
  }

  // Runs `fn` on another thread while the shell's event loop counts as ended, as after the
  // program began to exit: every window request then fails.
  template <class F>
  static auto with_loop_ended(F fn) {
    shell::set_main_loop_running(false);
    auto result = std::async(std::launch::async, fn).get();
    shell::set_main_loop_running(true);
    return result;
  }

  static Display* xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
  static ::Window xid(shell::Window& w) {
    GdkWindow* g = w.gtk_window() ? gtk_widget_get_window(w.gtk_window()) : nullptr;
    return g ? gdk_x11_window_get_xid(g) : 0;
  }
  static bool viewable(shell::Window& w) {
    const ::Window id = xid(w);
    XWindowAttributes a{};
    return id != 0 && XGetWindowAttributes(xdisplay(), id, &a) && a.map_state == IsViewable;
  }
  // Where the X server has the window's top-left corner, relative to the root window.
  static std::optional<WindowPos> x_origin(shell::Window& w) {
    const ::Window id = xid(w);
    if (id == 0) return std::nullopt;
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(xdisplay(), id, DefaultRootWindow(xdisplay()), 0, 0, &x, &y, &child))
      return std::nullopt;
    return WindowPos{x, y};
  }
  // Waits until the window is shown by the X server at `pos`.
  static ::testing::AssertionResult shown_at(shell::Window& w, WindowPos pos) {
    if (pump_until([&] { return viewable(w) && x_origin(w) == pos; })) return ::testing::AssertionSuccess();
    auto at = x_origin(w);
    auto r = ::testing::AssertionFailure() << (viewable(w) ? "shown" : "not shown");
    if (at) r << " at (" << at->x << ", " << at->y << ")";
    return r << ", expected at (" << pos.x << ", " << pos.y << ")";
  }
  static ::testing::AssertionResult focused(shell::Window& w) {
    auto has_focus = [&] {
      ::Window f = 0;
      int revert = 0;
      XGetInputFocus(xdisplay(), &f, &revert);
      return f != 0 && f == xid(w);
    };
    if (pump_until(has_focus)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window does not have the keyboard focus";
  }
  static std::vector<std::string> atom_list(shell::Window& w, const char* property) {
    std::vector<std::string> out;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(xdisplay(), xid(w), XInternAtom(xdisplay(), property, False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
      auto* atoms = reinterpret_cast<Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        char* name = XGetAtomName(xdisplay(), atoms[i]);
        out.emplace_back(name);
        XFree(name);
      }
    }
    if (data) XFree(data);
    return out;
  }
  // The window-manager hints of Motif: flags, functions, decorations.
  static std::vector<long> motif_hints(shell::Window& w) {
    std::vector<long> out;
    Atom a = XInternAtom(xdisplay(), "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(xdisplay(), xid(w), a, 0, 5, False, a, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
      auto* v = reinterpret_cast<long*>(data);
      out.assign(v, v + count);
    }
    if (data) XFree(data);
    return out;
  }

  TempDir base_;
  WindowPosCache cache_;
};

using Strings = std::vector<std::string>;
bool contains(const Strings& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST_F(ToolbarWindow, FirstOpenBuildsTheToolbarAtTheMonitorDefault) {
  ASSERT_TRUE(open().has_value());
  auto w = toolbar();
  ASSERT_TRUE(w);
  // 1280 - (150 + 30), 30.
  EXPECT_TRUE(shown_at(*w, {1100, 30}));
  EXPECT_TRUE(focused(*w));
  // The default is neither cached nor saved.
  EXPECT_EQ(cache_.get(), std::nullopt);
  EXPECT_FALSE(fs::exists(file()));

  // The window as the X server and a window manager see it.
  ::Window root = 0;
  int gx = 0, gy = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  ASSERT_TRUE(XGetGeometry(xdisplay(), xid(*w), &root, &gx, &gy, &width, &height, &border, &depth));
  EXPECT_EQ(width, 86u);
  EXPECT_EQ(height, 260u);
  EXPECT_EQ(depth, 32u) << "a transparent window has an alpha channel";
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(xdisplay(), xid(*w), &name));
  EXPECT_STREQ(name, "Accessibility Tool");
  XFree(name);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(xdisplay(), xid(*w), &hints, &supplied));
  EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize)) << "not resizable";
  EXPECT_EQ(hints.min_width, 86);
  EXPECT_EQ(hints.max_width, 86);
  EXPECT_EQ(hints.min_height, 260);
  EXPECT_EQ(hints.max_height, 260);
  const Strings state = atom_list(*w, "_NET_WM_STATE");
  EXPECT_TRUE(contains(state, "_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(contains(state, "_NET_WM_STATE_SKIP_TASKBAR"));
  const auto motif = motif_hints(*w);
  ASSERT_EQ(motif.size(), 5u);
  constexpr long kFunctions = 1, kDecorations = 2, kFuncResize = 2, kFuncMaximize = 16;
  EXPECT_TRUE(motif[0] & kDecorations);
  EXPECT_EQ(motif[2], 0) << "no frame";
  EXPECT_TRUE(motif[0] & kFunctions);
  EXPECT_FALSE(motif[1] & kFuncMaximize);
  EXPECT_FALSE(motif[1] & kFuncResize);
  GdkRGBA background{1, 1, 1, 1};
  webkit_web_view_get_background_color(w->web_view(), &background);
  EXPECT_EQ(background.alpha, 0.0) << "the web view is transparent";
  EXPECT_EQ(w->current_uri(), "app://localhost/accessibility.html");
}

TEST_F(ToolbarWindow, OpensAtTheSavedPositionAndKeepsItForTheRun) {
  struct Case {
    const char* text;
    WindowPos pos;
    WindowPos shown;  // the toolbar is shown whole, on the screen
  } cases[] = {
      {R"({"x": -5, "y": 40})", {-5, 40}, {0, 40}},
      {"[300, 200]", {300, 200}, {300, 200}},
      {R"({"y": 2, "x": 1, "z": [0]})", {1, 2}, {1, 2}},
      {R"({"x": 5000, "y": 3000})", {5000, 3000}, {1280 - 86, 800 - 260}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WindowPosCache fresh;
    TempDir base;
    fs::create_directories(base.path / "Ombravista");
    const fs::path saved = base.path / "Ombravista" / "floating_pos.json";
    spit(saved, c.text);
    ASSERT_TRUE(open_accessibility_window(app(), fresh, base.path).has_value());
    ASSERT_TRUE(toolbar());
    EXPECT_TRUE(shown_at(*toolbar(), c.shown));
    EXPECT_EQ(fresh.get(), c.pos);
    EXPECT_EQ(slurp(saved), c.text) << "reading leaves the file as it was";

    // The file is not read again during the run: a window built anew takes the cached point.
    spit(saved, R"({"x":700,"y":700})");
    close_all();
    ASSERT_TRUE(open_accessibility_window(app(), fresh, base.path).has_value());
    ASSERT_TRUE(toolbar());
    EXPECT_TRUE(shown_at(*toolbar(), c.shown));
    EXPECT_EQ(slurp(saved), R"({"x":700,"y":700})");
    close_all();
  }
}

TEST_F(ToolbarWindow, AnUnreadableFileFallsBackToTheDefaultAndStaysAsItIs) {
  const char* texts[] = {
      R"({"x": 1})",
      R"({"x": 1, "y": 2.5})",
      R"({"x": 1, "x": 2, "y": 3})",
      "[1, 2, 3]",
      R"({"x": 2147483648, "y": 0})",
      "{\"x\":1,\"y\":2} 3",
      "",
      "\xFF\xFE[1,2]",
  };
  fs::create_directories(base_.path / "Ombravista");
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    spit(file(), text);
    ASSERT_TRUE(open().has_value());
    ASSERT_TRUE(toolbar());
    EXPECT_TRUE(shown_at(*toolbar(), {1100, 30}));
    EXPECT_EQ(cache_.get(), std::nullopt);
    EXPECT_EQ(slurp(file()), text);
    close_all();
  }
  // A folder where the file should be: the default as well.
  fs::remove(file());
  fs::create_directories(file());
  ASSERT_TRUE(open().has_value());
  EXPECT_TRUE(shown_at(*toolbar(), {1100, 30}));
}

TEST_F(ToolbarWindow, MovingTheToolbarSavesTheNewPlace) {
  fs::create_directories(base_.path / "Ombravista");
  spit(file(), "[100,100]");
  ASSERT_TRUE(open().has_value());
  auto w = toolbar();
  ASSERT_TRUE(w);
  ASSERT_TRUE(shown_at(*w, {100, 100}));

  move("accessibility", 5, -3);
  EXPECT_TRUE(shown_at(*w, {105, 97}));
  EXPECT_EQ(cache_.get(), (WindowPos{105, 97}));
  EXPECT_EQ(slurp(file()), R"({"x":105,"y":97})");

  // Each move starts from where the window is and rewrites the file at once.
  move("accessibility", -200, 0);
  EXPECT_TRUE(shown_at(*w, {-95, 97}));
  EXPECT_EQ(cache_.get(), (WindowPos{-95, 97}));
  EXPECT_EQ(slurp(file()), R"({"x":-95,"y":97})");
  move("accessibility", 0, 0);
  EXPECT_EQ(slurp(file()), R"({"x":-95,"y":97})");

  // A move creates the folder and the file when they are missing.
  fs::remove_all(base_.path / "Ombravista");
  move("accessibility", 10, 10);
  EXPECT_TRUE(shown_at(*w, {-85, 107}));
  EXPECT_EQ(slurp(file()), R"({"x":-85,"y":107})");
  EXPECT_EQ(names_in(base_.path / "Ombravista"), Strings{"floating_pos.json"});

  // A toolbar built anew after a close opens at the last saved point (from the cache: the
  // file is gone), brought whole onto the screen; the cache keeps the point as saved.
  fs::remove(file());
  close_all();
  ASSERT_TRUE(open().has_value());
  ASSERT_TRUE(toolbar());
  EXPECT_TRUE(shown_at(*toolbar(), {0, 107}));
  EXPECT_EQ(cache_.get(), (WindowPos{-85, 107}));
}

TEST_F(ToolbarWindow, TheSavedPointIsTheOneAskedFor) {
  ASSERT_TRUE(open().has_value());
  auto w = toolbar();
  ASSERT_TRUE(w);
  ASSERT_TRUE(shown_at(*w, {1100, 30}));
  // Far beyond what the display can show, and past the 32-bit top: the sum wraps around,
  // and that is what is kept, not where the window ends up.
  move("accessibility", kMax, 5);
  const WindowPos asked{static_cast<std::int32_t>(1100u + static_cast<std::uint32_t>(kMax)), 35};
  EXPECT_EQ(asked.x, kMin + 1099);
  EXPECT_EQ(cache_.get(), asked);
  EXPECT_EQ(slurp(file()), window_pos_text(asked));
}

TEST_F(ToolbarWindow, MovingAnotherWindowSavesNothing) {
  shell::WindowConfig other;
  other.label = "settings";
  other.url = "setting.html";
  other.width = 200;
  other.height = 100;
  other.x = 400;
  other.y = 300;
  auto built = app().build_window(other);
  ASSERT_TRUE(built.has_value()) << built.error();
  auto w = *built;
  (void)w->show();
  ASSERT_TRUE(shown_at(*w, {400, 300}));
  move("settings", 10, 20);
  EXPECT_TRUE(shown_at(*w, {410, 320}));
  EXPECT_EQ(cache_.get(), std::nullopt);
  EXPECT_FALSE(fs::exists(file()));
  // A window that does not exist (any more): nothing moves, nothing is saved.
  move("gone", 1, 1);
  move("accessibility", 1, 1);
  EXPECT_EQ(cache_.get(), std::nullopt);
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ToolbarWindow, HideKeepsTheToolbarAndOpenBringsItBackInPlace) {
  // Before the toolbar exists: success, and still no toolbar.
  EXPECT_TRUE(hide_accessibility_window(app()).has_value());
  EXPECT_FALSE(toolbar());

  ASSERT_TRUE(open().has_value());
  auto w = toolbar();
  ASSERT_TRUE(w);
  ASSERT_TRUE(shown_at(*w, {1100, 30}));
  move("accessibility", -100, 50);
  ASSERT_TRUE(shown_at(*w, {1000, 80}));

  ASSERT_TRUE(hide_accessibility_window(app()).has_value());
  EXPECT_TRUE(pump_until([&] { return !viewable(*w); }));
  EXPECT_EQ(toolbar(), w) << "hidden, not closed";
  EXPECT_EQ(cache_.get(), (WindowPos{1000, 80}));
  EXPECT_EQ(slurp(file()), R"({"x":1000,"y":80})");

  // Opening again shows the same window where it was and focuses it.
  ASSERT_TRUE(open().has_value());
  EXPECT_EQ(toolbar(), w);
  EXPECT_TRUE(shown_at(*w, {1000, 80}));
  EXPECT_TRUE(focused(*w));

  // An existing toolbar keeps its place even when the remembered point differs.
  (void)w->set_outer_position({600, 500});
  ASSERT_TRUE(shown_at(*w, {600, 500}));
  ASSERT_TRUE(open().has_value());
  EXPECT_TRUE(shown_at(*w, {600, 500}));
  EXPECT_EQ(cache_.get(), (WindowPos{1000, 80}));
}

TEST_F(ToolbarWindow, TheStartFormLeavesTheToolbarHiddenUntilItIsOpened) {
  const WindowPos saved{700, 400};
  fs::create_directories(file().parent_path());
  ASSERT_TRUE(write_window_pos(file(), saved).has_value());
  ASSERT_TRUE(prepare_accessibility_window(app(), cache_, base_.path).has_value());
  auto w = toolbar();
  ASSERT_TRUE(w);
  int maps = 0;
  g_signal_connect(w->gtk_window(), "map", G_CALLBACK(+[](GtkWidget*, gpointer n) { ++*static_cast<int*>(n); }), &maps);
  // Its page loads to the end, and the window is still not on the screen.
  ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(w->web_view()); }));
  test_support::pump_for(std::chrono::milliseconds(200));
  EXPECT_EQ(maps, 0) << "the toolbar was mapped before anything asked to show it";
  EXPECT_NE(xid(*w), 0u) << "the hidden toolbar has an X window for tools to find";
  EXPECT_FALSE(viewable(*w));

  // A second start form changes nothing; the open that its page asks for shows the same
  // window where it was placed.
  ASSERT_TRUE(prepare_accessibility_window(app(), cache_, base_.path).has_value());
  EXPECT_EQ(toolbar(), w);
  EXPECT_EQ(maps, 0);
  ASSERT_TRUE(open().has_value());
  EXPECT_EQ(toolbar(), w);
  EXPECT_TRUE(shown_at(*w, saved));
  EXPECT_EQ(maps, 1);
  g_signal_handlers_disconnect_matched(w->gtk_window(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &maps);
}

TEST_F(ToolbarWindow, ItsXWindowClearsToTransparentBeforeAnyFrame) {
  // What the X server shows of the window before the program's first frame is the window's
  // X background: an opaque pixel drawn straight into the window and then cleared by the
  // server must come out fully transparent, not stay (no background) nor turn opaque.
  ASSERT_TRUE(open().has_value());
  auto w = toolbar();
  ASSERT_TRUE(w);
  ASSERT_TRUE(shown_at(*w, {1100, 30}));
  Display* d = xdisplay();
  const ::Window id = xid(*w);
  XGCValues values{};
  values.foreground = 0xff000000UL;  // opaque black on the 32-bit visual
  GC gc = XCreateGC(d, id, GCForeground, &values);
  // The main loop does not run meanwhile: nothing of the program draws in between.
  XFillRectangle(d, id, gc, 0, 0, 4, 4);
  XImage* filled = XGetImage(d, id, 0, 0, 1, 1, AllPlanes, ZPixmap);
  XClearArea(d, id, 0, 0, 4, 4, False);
  XImage* cleared = XGetImage(d, id, 0, 0, 1, 1, AllPlanes, ZPixmap);
  XFreeGC(d, gc);
  ASSERT_NE(filled, nullptr);
  ASSERT_NE(cleared, nullptr);
  const unsigned long before = XGetPixel(filled, 0, 0);
  const unsigned long after = XGetPixel(cleared, 0, 0);
  XDestroyImage(filled);
  XDestroyImage(cleared);
  EXPECT_EQ(before, 0xff000000UL) << "the opaque pixel was not drawn";
  EXPECT_EQ(after, 0UL) << "the server cleared the window to pixel 0x" << std::hex << after;
}

TEST_F(ToolbarWindow, AScreenChangeBringsAToolbarLeftOffItBackWithoutSavingAnything) {
  // Remembered in a form the program never writes: any write would show.
  fs::create_directories(base_.path / "Ombravista");
  const std::string saved = "{ \"x\": 1100 , \"y\": 30 }";
  spit(file(), saved);
  ASSERT_TRUE(open().has_value());
  auto w = toolbar();
  ASSERT_TRUE(w);
  ASSERT_TRUE(shown_at(*w, {1100, 30}));

  struct Case {
    const char* name;
    std::vector<shell::Monitor> monitors;
    WindowPos shown;
  } cases[] = {
      {"the screen grew: it stays", {screen(0, 0, 1920, 1080)}, {1100, 30}},
      {"shrunk to 800x600: back at the right edge", {screen(0, 0, 800, 600)}, {800 - 86, 30}},
      {"still whole on the screen: it stays", {screen(0, 0, 1280, 800)}, {800 - 86, 30}},
      {"a panel now along the top: below it", {with_work_area(screen(0, 0, 1280, 800), 0, 40, 1280, 760)}, {714, 40}},
      {"the primary moved to the right of a new one that holds it: it stays",
       {screen(1280, 0, 1280, 800), screen(0, 0, 1280, 800)},
       {714, 40}},
      {"its monitor removed: onto the nearest place of the one left", {screen(1280, 0, 1280, 800)}, {1280, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keep_toolbar_on_screen(app(), c.monitors);
    EXPECT_TRUE(shown_at(*w, c.shown));
    EXPECT_EQ(cache_.get(), (WindowPos{1100, 30})) << "the remembered point stays as saved";
    EXPECT_EQ(slurp(file()), saved) << "nothing is written";
  }

  // A hidden toolbar is placed too, and opens there.
  ASSERT_TRUE(hide_accessibility_window(app()).has_value());
  ASSERT_TRUE(pump_until([&] { return !viewable(*w); }));
  keep_toolbar_on_screen(app(), {screen(0, 0, 1000, 700)});
  ASSERT_TRUE(open().has_value());
  EXPECT_TRUE(shown_at(*w, {1000 - 86, 40}));
  EXPECT_EQ(slurp(file()), saved);

  // Without a toolbar there is nothing to place.
  close_all();
  keep_toolbar_on_screen(app(), {screen(0, 0, 200, 300)});
  EXPECT_FALSE(toolbar());
  EXPECT_EQ(slurp(file()), saved);
}

TEST_F(ToolbarWindow, ItsPageReportsTheWaveDrawnUnderIt) {
  ASSERT_TRUE(open().has_value());
  auto w = toolbar();
  ASSERT_TRUE(w);
  ASSERT_TRUE(shown_at(*w, {1100, 30}));
  // The web view fills the window by itself; the wave has a window of its own.
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(w->gtk_window())), GTK_WIDGET(w->web_view()));
  GtkWidget* wave = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next)
    if (const char* title = gtk_window_get_title(GTK_WINDOW(l->data)); title && std::string(title) == "toolbar wave")
      wave = GTK_WIDGET(l->data);
  g_list_free(toplevels);
  ASSERT_TRUE(wave) << "no window for the wave";

  // One window shows through the other only with a compositor.
  const pid_t compositor = test_support::spawn({"xcompmgr"}, /*quiet=*/true);
  ASSERT_GT(compositor, 0);
  struct Stop {
    pid_t pid;
    ~Stop() { test_support::end_process(pid); }
  } stop{compositor};
  ASSERT_TRUE(pump_until([] { return gdk_screen_is_composited(gdk_screen_get_default()) != 0; }));

  auto pixel = [&](::Window id, int x, int y) {
    XImage* image = XGetImage(xdisplay(), id, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0ul;
    const unsigned long v = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return v;
  };
  auto wave_xid = [&]() -> ::Window {
    GdkWindow* g = gtk_widget_get_window(wave);
    return g && gtk_widget_get_mapped(wave) ? gdk_x11_window_get_xid(g) : 0;
  };
  // The wave's window on the screen: "x y width height", stacked right below the toolbar.
  auto wave_place = [&]() -> std::string {
    const ::Window id = wave_xid();
    XWindowAttributes a{};
    if (!id || !XGetWindowAttributes(xdisplay(), id, &a) || a.map_state != IsViewable) return "hidden";
    int x = 0, y = 0;
    ::Window child = 0, root = 0, parent = 0, *children = nullptr;
    XTranslateCoordinates(xdisplay(), id, DefaultRootWindow(xdisplay()), 0, 0, &x, &y, &child);
    unsigned n = 0;
    bool below = false;
    if (XQueryTree(xdisplay(), DefaultRootWindow(xdisplay()), &root, &parent, &children, &n)) {
      for (unsigned i = 1; i < n; ++i)
        if (children[i] == xid(*w)) below = children[i - 1] == id;
      XFree(children);
    }
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(a.width) + " " +
           std::to_string(a.height) + (below ? "" : " not right below the toolbar");
  };
  ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(w->web_view()); }));
  auto report = [&](const std::string& payload) {
    const std::string script =
        "window.__SHELL_IPC__.invoke('plugin:event|emit', {event: 'toolbar-wave', payload: " + payload + "})";
    webkit_web_view_evaluate_javascript(w->web_view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  };
  EXPECT_EQ(wave_place(), "hidden") << "a wave shown before the page reports one";
  EXPECT_TRUE(pump_until([&] { return pixel(xid(*w), 43, 131) == 0xffff0000ul; })) << "the page is not drawn";
  report(R"({"percent": 50, "x": 3, "y": 6, "width": 80, "height": 248, "border": 1, "radius": 100, "scale": 1})");
  EXPECT_TRUE(pump_until([&] { return wave_place() == "1103 36 80 248"; })) << wave_place();
  // The body of the wave deep down, the pill's fill high up (the window's origin is the pill's).
  EXPECT_TRUE(pump_until([&] {
    const unsigned long deep = pixel(wave_xid(), 40, 234);
    return (deep >> 24) == 255 && (deep & 255) > 150;
  })) << std::hex
      << pixel(wave_xid(), 40, 234);
  EXPECT_TRUE(pump_until([&] { return (pixel(wave_xid(), 40, 14) >> 24) == 240; }))
      << std::hex << pixel(wave_xid(), 40, 14);
  // While the wave moves under it, the page stays drawn: the red square.
  for (int frame = 0; frame < 60; ++frame) {
    EXPECT_TRUE(pump_until([&] { return pixel(xid(*w), 43, 131) == 0xffff0000ul; }))
        << std::hex << pixel(xid(*w), 43, 131);
    test_support::pump_for(std::chrono::milliseconds(40));
  }
  // A change of the page while the wave moves on under it shows, and stays.
  webkit_web_view_evaluate_javascript(w->web_view(), "document.querySelector('div').style.background = '#0000ff'", -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  for (int frame = 0; frame < 60; ++frame) {
    EXPECT_TRUE(pump_until([&] { return pixel(xid(*w), 43, 131) == 0xff0000fful; }))
        << std::hex << pixel(xid(*w), 43, 131);
    test_support::pump_for(std::chrono::milliseconds(40));
  }
  // The toolbar moves, hides and comes back: the wave goes with it.
  move(std::string(kToolbarLabel), -100, 50);
  EXPECT_TRUE(pump_until([&] { return wave_place() == "1003 86 80 248"; })) << wave_place();
  ASSERT_TRUE(hide_accessibility_window(app()).has_value());
  EXPECT_TRUE(pump_until([&] { return wave_place() == "hidden"; })) << wave_place();
  ASSERT_TRUE(open().has_value());
  EXPECT_TRUE(pump_until([&] { return wave_place() == "1003 86 80 248"; })) << wave_place();
  // The page goes: the wave goes with it.
  report("null");
  EXPECT_TRUE(pump_until([&] { return wave_place() == "hidden"; })) << wave_place();
}

TEST_F(ToolbarWindow, FailedWindowRequestsAreReportedOrDropped) {
  // No toolbar yet and the build cannot happen: the build's error.
  auto not_built = with_loop_ended([this] { return open(); });
  ASSERT_FALSE(not_built.has_value());
  EXPECT_EQ(not_built.error(), "the event loop has ended");
  EXPECT_FALSE(toolbar());

  ASSERT_TRUE(open().has_value());
  auto w = toolbar();
  ASSERT_TRUE(w);
  ASSERT_TRUE(shown_at(*w, {1100, 30}));
  // An existing toolbar that cannot be shown: the first failed request's error.
  auto not_shown = with_loop_ended([this] { return open(); });
  ASSERT_FALSE(not_shown.has_value());
  EXPECT_EQ(not_shown.error(), "the event loop has ended");
  auto not_hidden = with_loop_ended([this] { return hide_accessibility_window(app()); });
  ASSERT_FALSE(not_hidden.has_value());
  EXPECT_EQ(not_hidden.error(), "the event loop has ended");
  // A move whose position query fails does nothing, and saves nothing.
  with_loop_ended([this] {
    move("accessibility", 5, 5);
    return true;
  });
  EXPECT_EQ(cache_.get(), std::nullopt);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(shown_at(*w, {1100, 30}));
}

}  // namespace
}  // namespace core
