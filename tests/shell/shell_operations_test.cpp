// The shell's own operations ("plugin:window|…", "plugin:webview|…", "plugin:app|…",
// "plugin:event|…"): the rows of each facility's table, every row reached by its name
// through a page's message, and the exact rejections of names no row has.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glib.h>

#include "shell/app.h"
#include "shell/shell_operations.h"
#include "support/display_test.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using shell::ActsOn;
using Rows = std::map<std::string_view, ActsOn>;

// What one reply delivered: `answered` stays false when the shell never called the reply, so a
// test can tell a missing answer from a rejection, which has `ok` false and the error as a JSON
// string in `json`.
struct Answer {
  bool answered = false;
  bool ok = false;
  std::string json;
};

// A hidden 40×30 window; its title is the text `plugin:window|title` must answer once the window
// exists.
shell::WindowConfig window_config(const std::string& label) {
  shell::WindowConfig w;
  w.label = label;
  w.title = "Operations test";
  w.visible = false;
  w.width = 40;
  w.height = 30;
  return w;
}

// The version, product name and identifier set here are the facts the app rows must answer. Every
// permission is allowed, so no rejection in these tests comes from a permission check.
shell::AppContext test_context(const std::vector<std::string>& labels = {}) {
  shell::AppContext c;
  c.config.product_name = "Operations test";
  c.config.version = "3.4.5";
  c.config.identifier = "com.ombralabs.operations-test";
  for (const auto& label : labels) c.config.windows.push_back(window_config(label));
  // Serves the same empty page for any path ending in ".html" and nothing for other paths, so
  // loading "main" needs no real assets.
  c.assets.lookup = [](std::string_view path) -> std::optional<std::string> {
    if (!path.ends_with(".html")) return std::nullopt;
    return std::string("<!doctype html><html><body></body></html>");
  };
  // No script hashes are admitted for any page.
  c.assets.admitted_script_hashes = [](std::string_view) { return std::vector<std::string>{}; };
  c.permissions.allowed = [](std::string_view, std::string_view) { return true; };
  return c;
}

// Sends one message as the page of "main" would; the shell's operations answer at once.
Answer send(shell::App& app, const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
  // The message is the JSON object {"cmd", "args"} as text, from window "main" at the app's own
  // index page. The reply holds `a` by reference, so it must run before `send` returns; an answer
  // delivered later would never reach the returned copy.
  Answer a;
  const nlohmann::json message = {{"cmd", command}, {"args", args}};
  app.handle_message("main", "app://localhost/index.html", message.dump(), shell::Reply([&a](bool ok, std::string j) {
                       a.answered = true;
                       a.ok = ok;
                       a.json = std::move(j);
                     }));
  return a;
}

// A map keyed by name makes the comparison ignore the table's order. `emplace` reports false for a
// name already present, so a name listed twice fails the test, and only its first row's `ActsOn`
// is kept.
Rows rows_of(std::span<const shell::ShellOperation> table) {
  Rows rows;
  for (const auto& row : table) EXPECT_TRUE(rows.emplace(row.name, row.acts_on).second) << "twice: " << row.name;
  return rows;
}

// Comparing maps checks both the set of names and each row's `ActsOn`, so adding, dropping or
// reclassifying a row needs this list changed too.
TEST(ShellOperations, EachFacilityHasOneRowPerOperation) {
  using enum ActsOn;
  // App rows answer without any window. Window rows must first find the window they act on, as the
  // test below shows.
  const Rows window = {
      {"get_all_windows", App},
      {"primary_monitor", App},
      {"current_monitor", App},
      {"available_monitors", App},
      {"close", Window},
      {"minimize", Window},
      {"unminimize", Window},
      {"maximize", Window},
      {"unmaximize", Window},
      {"show", Window},
      {"hide", Window},
      {"set_focus", Window},
      {"center", Window},
      {"start_dragging", Window},
      {"toggle_maximize", Window},
      {"internal_toggle_maximize", Window},
      {"is_maximized", Window},
      {"is_minimized", Window},
      {"is_visible", Window},
      {"scale_factor", Window},
      {"outer_position", Window},
      {"inner_position", Window},
      {"outer_size", Window},
      {"inner_size", Window},
      {"title", Window},
      {"is_fullscreen", Window},
      {"is_always_on_top", Window},
      {"is_resizable", Window},
      {"is_decorated", Window},
      {"is_focused", Window},
      {"is_closable", Window},
      {"is_maximizable", Window},
      {"is_minimizable", Window},
      {"is_enabled", Window},
  };
  const Rows webview = {{"get_all_webviews", App}, {"webview_position", Window}, {"webview_size", Window}};
  const Rows app = {{"version", App},
                    {"name", App},
                    {"identifier", App},
                    {"shell_version", App},
                    {"supports_multiple_windows", App},
                    {"bundle_type", App}};
  const Rows event = {{"listen", App}, {"unlisten", App}, {"emit", App}, {"emit_to", App}};
  EXPECT_EQ(rows_of(shell::window_operations()), window);
  EXPECT_EQ(rows_of(shell::webview_operations()), webview);
  EXPECT_EQ(rows_of(shell::app_operations()), app);
  EXPECT_EQ(rows_of(shell::App::event_operations()), event);
}

// The lookup is exact: it is case-sensitive, does not trim spaces, and matches no prefix or
// extension. The empty name finds nothing.
TEST(ShellOperations, FindsARowByItsExactName) {
  ASSERT_NE(shell::find_operation(shell::app_operations(), "version"), nullptr);
  EXPECT_EQ(shell::find_operation(shell::app_operations(), "version")->name, "version");
  for (const char* miss : {"Version", "version ", " version", "versio", "versionX", ""}) {
    SCOPED_TRACE(miss);
    EXPECT_EQ(shell::find_operation(shell::app_operations(), miss), nullptr);
  }
}

// Without a display: the rows that need no window, and every rejection.
class ShellOperationsWithoutWindows : public ::testing::Test {
 protected:
  // The context configures no windows, so only the rows that need no window can succeed here.
  shell::App app{test_context(), nullptr, {}};
};

// `shell_version` answers "1.0.0" whatever the configured version is, and `bundle_type` answers
// null.
TEST_F(ShellOperationsWithoutWindows, TheApplicationsRowsAnswerItsFacts) {
  const std::map<std::string_view, std::string> expected = {
      {"version", "\"3.4.5\""},
      {"name", "\"Operations test\""},
      {"identifier", "\"com.ombralabs.operations-test\""},
      {"shell_version", "\"1.0.0\""},
      {"supports_multiple_windows", "true"},
      {"bundle_type", "null"},
  };
  for (const auto& row : shell::app_operations()) {
    SCOPED_TRACE(row.name);
    const Answer a = send(app, fmt::format("plugin:app|{}", row.name));
    ASSERT_TRUE(a.answered);
    EXPECT_TRUE(a.ok) << a.json;
    // `at` throws for a row this map does not list, so a new app row fails here until its answer
    // is added.
    EXPECT_EQ(a.json, expected.at(row.name));
  }
}

// With these args every event row answers null, including `emit_to` to the target "nowhere": no
// window by that label is not a rejection. Only a missing target is.
TEST_F(ShellOperationsWithoutWindows, TheEventBusRowsAnswer) {
  for (const auto& row : shell::App::event_operations()) {
    SCOPED_TRACE(row.name);
    const Answer a = send(app, fmt::format("plugin:event|{}", row.name),
                          {{"event", "operations-test"}, {"payload", 1}, {"target", "nowhere"}});
    ASSERT_TRUE(a.answered);
    EXPECT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "null");
  }
  const Answer untargeted = send(app, "plugin:event|emit_to", {{"event", "operations-test"}});
  EXPECT_FALSE(untargeted.ok);
  EXPECT_EQ(untargeted.json,
            nlohmann::json("invalid args `target` for command `emit_to`: expected a window label").dump());
}

// Each window row given the label "nowhere" is rejected with that label in its message. Webview
// rows get no args and are rejected without naming any label. The two listing rows still succeed
// and answer empty arrays.
TEST_F(ShellOperationsWithoutWindows, ARowThatActsOnAWindowFirstNeedsIt) {
  for (const auto& row : shell::window_operations()) {
    if (row.acts_on != ActsOn::Window) continue;
    SCOPED_TRACE(row.name);
    const Answer a = send(app, fmt::format("plugin:window|{}", row.name), {{"label", "nowhere"}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, nlohmann::json("window not found: nowhere").dump());
  }
  for (const auto& row : shell::webview_operations()) {
    if (row.acts_on != ActsOn::Window) continue;
    SCOPED_TRACE(row.name);
    const Answer a = send(app, fmt::format("plugin:webview|{}", row.name));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, nlohmann::json("web view not found").dump());
  }
  const Answer none = send(app, "plugin:window|get_all_windows");
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.json, "[]");
  const Answer no_views = send(app, "plugin:webview|get_all_webviews");
  EXPECT_TRUE(no_views.ok);
  EXPECT_EQ(no_views.json, "[]");
}

// The rejection depends on which check fails first. A window operation without a label looks for
// "main", the sending window, and fails there before its name is checked. The app facility names
// the unknown command as unsupported, while the event bus says "not found". A non-string event
// name such as 5 gets the same message as "a b". A command without "|" and an unknown plugin each
// have their own text.
TEST_F(ShellOperationsWithoutWindows, ANameNoRowHasIsRejectedAsBefore) {
  struct Case {
    std::string command;
    nlohmann::json args;
    std::string rejection;
  } cases[] = {
      {"plugin:app|nope", nlohmann::json::object(), "Command plugin:app|nope is not supported by this shell"},
      {"plugin:app|Version", nlohmann::json::object(), "Command plugin:app|Version is not supported by this shell"},
      // The window facility looks for the window before it looks at the name.
      {"plugin:window|nope", {{"label", "nowhere"}}, "window not found: nowhere"},
      {"plugin:window|nope", nlohmann::json::object(), "window not found: main"},
      {"plugin:webview|nope", nlohmann::json::object(), "web view not found"},
      {"plugin:event|nope", {{"event", "operations-test"}}, "Command plugin:event|nope not found"},
      // The event bus checks the event's name before it looks at the operation's.
      {"plugin:event|nope",
       {{"event", "a b"}},
       "invalid args `event` for command `nope`: event names may hold only letters, digits, '-', '/', ':' and '_'"},
      {"plugin:event|emit",
       {{"event", 5}},
       "invalid args `event` for command `emit`: event names may hold only letters, digits, '-', '/', ':' and '_'"},
      {"plugin:window", nlohmann::json::object(), "Command plugin:window not found"},
      {"plugin:nothing|close", nlohmann::json::object(), "plugin nothing not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    const Answer a = send(app, c.command, c.args);
    ASSERT_TRUE(a.answered);
    EXPECT_FALSE(a.ok);
    // The rejection arrives as a JSON string, so it is compared with the dumped form, quotes and
    // escapes included.
    EXPECT_EQ(a.json, nlohmann::json(c.rejection).dump());
  }
}

// On a private Xvfb server, with a hidden window "main": every row of the window and web-view
// tables is reached by its name.
class ShellOperationsOnAWindow : public test_support::DisplayTest<ShellOperationsOnAWindow, 640, 480> {
 protected:
  // The web engine's files go to a private home.
  static inline std::optional<test_support::TempDir> home_;

  // The XDG folders are pointed at the temporary home before the display suite starts, so
  // everything started from then on sees them.
  static void SetUpTestSuite() {
    home_.emplace("ombra-operations");
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      const fs::path dir = *home_ / var;
      fs::create_directories(dir);
      setenv(var, dir.c_str(), 1);
    }
    setenv("NO_AT_BRIDGE", "1", 1);
    DisplayTest::SetUpTestSuite();
  }
  // The display is torn down before the home it may still be writing to is removed.
  static void TearDownTestSuite() {
    DisplayTest::TearDownTestSuite();
    home_.reset();
  }
};

// Setup runs with the configured "main" window present. Every row is sent without args, so each
// acts on "main". Only the two "unknown" texts are ruled out; a row may still fail for other
// reasons.
TEST_F(ShellOperationsOnAWindow, EveryRowIsReachedByItsName) {
  shell::Builder builder;
  builder.setup([](shell::App& app) -> std::expected<void, std::string> {
    const auto reached = [&app](std::string_view plugin, std::span<const shell::ShellOperation> rows) {
      for (const auto& row : rows) {
        // `close` ends the run, so it is skipped here and sent at the very end.
        if (row.name == "close") continue;  // ends the run: sent last
        SCOPED_TRACE(fmt::format("plugin:{}|{}", plugin, row.name));
        const Answer a = send(app, fmt::format("plugin:{}|{}", plugin, row.name));
        ASSERT_TRUE(a.answered);
        EXPECT_EQ(a.json.find("is not supported by this shell"), std::string::npos) << a.json;
        EXPECT_EQ(a.json.find("not found"), std::string::npos) << a.json;
      }
    };
    reached("window", shell::window_operations());
    reached("webview", shell::webview_operations());

    EXPECT_EQ(send(app, "plugin:window|title").json, "\"Operations test\"");
    EXPECT_EQ(send(app, "plugin:window|is_enabled").json, "true");
    EXPECT_EQ(send(app, "plugin:window|get_all_windows").json, "[\"main\"]");
    // The page fills the window, so its position inside it is the origin.
    EXPECT_EQ(send(app, "plugin:webview|webview_position").json, R"({"x":0,"y":0})");
    // Once the window exists, an unknown window or webview name is named unsupported. Without the
    // window the same message got "window not found: main".
    EXPECT_EQ(send(app, "plugin:window|nope").json,
              nlohmann::json("Command plugin:window|nope is not supported by this shell").dump());
    EXPECT_EQ(send(app, "plugin:webview|nope").json,
              nlohmann::json("Command plugin:webview|nope is not supported by this shell").dump());

    // Closing the only window should end `builder.run` with code 0.
    const Answer closed = send(app, "plugin:window|close");
    EXPECT_TRUE(closed.ok) << closed.json;
    // A run that the close did not end stops after 10 s with code 99.
    g_timeout_add_seconds(
        10,
        +[](gpointer data) -> gboolean {
          // The unary `+` turns the captureless lambda into the plain function pointer GLib's
          // timeout needs. Returning `G_SOURCE_REMOVE` makes it fire at most once.
          static_cast<shell::App*>(data)->exit(99);
          return G_SOURCE_REMOVE;
        },
        &app);
    return {};
  });
  // The run configures the window "main" that setup's messages act on.
  const auto r = builder.run(test_context({"main"}));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, 0) << "99: closing the last window did not end the run";
}

}  // namespace
