// The shell's run on a private Xvfb server: its event loop ends by itself, with code 0, once
// the last window (shown or hidden) has been closed, and the facilities stop after it; a
// window closed and built again at once keeps it running. A window held hidden stays off
// the screen whatever asks to show it, until it is released.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app.h"
#include "shell/main_thread.h"
#include "support/x_display.h"

namespace {

namespace fs = std::filesystem;
using test_support::pump_until;

shell::WindowConfig window_config(const std::string& label, bool visible) {
  shell::WindowConfig w;
  w.label = label;
  w.title = label;
  w.visible = visible;
  w.width = 40;
  w.height = 30;
  return w;
}

shell::AppContext context_with(const std::vector<std::string>& labels) {
  shell::AppContext c;
  c.config.product_name = "Lifetime test";
  c.config.version = "1.0.0";
  c.config.identifier = "com.ombralabs.lifetime-test";
  for (const auto& label : labels) c.config.windows.push_back(window_config(label, false));
  c.assets.lookup = [](std::string_view path) -> std::optional<std::string> {
    if (!path.ends_with(".html")) return std::nullopt;
    return std::string("<!doctype html><html><body></body></html>");
  };
  c.assets.admitted_script_hashes = [](std::string_view) { return std::vector<std::string>{}; };
  c.permissions.allowed = [](std::string_view, std::string_view) { return false; };
  return c;
}

// Calls `fn` on the main loop after `ms` milliseconds.
void after(unsigned ms, std::function<void()> fn) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Counts how often the shell stops it.
class StopCounter : public shell::Facility {
 public:
  explicit StopCounter(int& stops) : stops_(stops) {}
  std::string_view name() const override { return "stop-counter"; }
  std::expected<void, std::string> start(shell::App&) override { return {}; }
  void stop(shell::App&) override { ++stops_; }

 private:
  int& stops_;
};

class AppLifetime : public ::testing::Test {
 protected:
  static inline test_support::PrivateDisplay display_;
  static inline std::string home_;

  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/ombra-lifetime-XXXXXX";
    if (::mkdtemp(tmpl)) home_ = tmpl;
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      const fs::path dir = fs::path(home_) / var;
      fs::create_directories(dir);
      setenv(var, dir.c_str(), 1);
    }
    setenv("NO_AT_BRIDGE", "1", 1);
    display_.start(640, 480);
  }
  static void TearDownTestSuite() {
    display_.stop();
    std::error_code ec;
    if (!home_.empty()) fs::remove_all(home_, ec);
  }
  void SetUp() override {
    if (!display_.skip_reason().empty()) GTEST_SKIP() << display_.skip_reason();
    if (!display_.failure().empty()) GTEST_FAIL() << display_.failure();
  }

  // Runs a shell with hidden windows of these labels; `setup` runs as its setup hook. A run
  // that nothing ends stops after 10 s with code 99.
  static std::expected<int, std::string> run(const std::vector<std::string>& labels,
                                             std::function<void(shell::App&)> setup, int* stops = nullptr) {
    shell::Builder builder;
    static int unused = 0;
    builder.facility(std::make_unique<StopCounter>(stops ? *stops : unused));
    builder.setup([setup](shell::App& app) -> std::expected<void, std::string> {
      setup(app);
      after(10000, [&app] { app.exit(99); });
      return {};
    });
    return builder.run(context_with(labels));
  }
};

TEST_F(AppLifetime, ClosingTheLastWindowEndsTheRunWithZeroAndStopsTheFacilities) {
  int stops = 0;
  const auto r = run(
      {"first", "second"},
      [](shell::App& app) {
        // One window closed: the other keeps the run going until it is closed too.
        (void)app.get_window("first")->close();
        after(300, [&app] {
          EXPECT_EQ(app.windows().size(), 1u);
          (void)app.get_window("second")->close();
        });
      },
      &stops);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, 0) << "99: the run did not end when its last window closed";
  EXPECT_EQ(stops, 1);
}

TEST_F(AppLifetime, HiddenWindowsAndAWindowBuiltAgainKeepItRunning) {
  int stops = 0;
  const auto r = run(
      {"only"},
      [](shell::App& app) {
        // The only window, hidden all along, is closed and built again in the same turn of
        // the loop: the run goes on until something ends it.
        after(200, [&app] {
          (void)app.get_window("only")->close();
          EXPECT_TRUE(app.build_window(window_config("only", false)).has_value());
        });
        after(1500, [&app] {
          EXPECT_NE(app.get_window("only"), nullptr);
          app.exit(7);
        });
      },
      &stops);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, 7);
  EXPECT_EQ(stops, 1);
}

TEST_F(AppLifetime, AHeldWindowStaysHiddenWhateverAsksToShowItUntilReleased) {
  const auto r = run({}, [](shell::App& app) {
    // Visible by its configuration: it shows itself once its page is committed.
    auto shown = app.build_window(window_config("held", true));
    ASSERT_TRUE(shown.has_value()) << shown.error();
    auto w = *shown;
    ASSERT_TRUE(w->hold_hidden(true).has_value());
    auto loaded = [w] { return w->web_view() && !webkit_web_view_is_loading(w->web_view()); };
    EXPECT_TRUE(pump_until(loaded));
    test_support::pump_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(gtk_widget_get_visible(w->gtk_window())) << "the end of the first load showed it";
    (void)w->show();
    (void)w->set_focus();
    EXPECT_FALSE(gtk_widget_get_visible(w->gtk_window())) << "show or focus showed it";
    ASSERT_TRUE(w->hold_hidden(false).has_value());
    EXPECT_TRUE(gtk_widget_get_visible(w->gtk_window())) << "not shown on release";

    // Shown, then held: hidden; hidden while held: still hidden on release.
    ASSERT_TRUE(w->hold_hidden(true).has_value());
    EXPECT_FALSE(gtk_widget_get_visible(w->gtk_window()));
    (void)w->hide();
    ASSERT_TRUE(w->hold_hidden(false).has_value());
    EXPECT_FALSE(gtk_widget_get_visible(w->gtk_window())) << "a window hidden while held came back";
    app.exit(5);
  });
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, 5);
}

}  // namespace
