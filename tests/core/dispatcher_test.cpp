// The command table and the dispatcher: exact names, arguments read in table order with
// the shell's argument errors, and the bodies that need no window.
#include <chrono>
#include <future>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "core/dispatcher.h"
#include "shell/app.h"
#include "updater/pending_update.h"

namespace {

// What the reply callback received: whether the command succeeded, and its answer as JSON text.
struct Answer {
  bool ok = false;
  std::string json;
};

// The product name is a parameter so that a test can pass an empty one and see getAppName fall
// back to "MyApp". The version set here is the one appVersion must report.
shell::AppContext test_context(std::string product = "Ombravista") {
  shell::AppContext c;
  c.config.product_name = std::move(product);
  c.config.version = "2.1.0";
  c.config.identifier = "com.ombralabs.ombravista";
  return c;
}

// Each test gets one App whose invoke handler is core::dispatch_command. Requests built in call
// point at this App unless another target is given.
struct Dispatch : ::testing::Test {
  shell::App app{test_context(), core::dispatch_command, {}};

  // Sends one request; answers (handled, answer). Waits for asynchronous answers.
  std::pair<bool, Answer> call(const std::string& command, nlohmann::json args = nlohmann::json::object(),
                               shell::App* target = nullptr) {
    // Both the caller and the Reply lambda share the promise. An Async command may set it after
    // dispatch_command has returned, and the promise must still exist then.
    auto promise = std::make_shared<std::promise<Answer>>();
    shell::InvokeRequest r;
    r.command = command;
    r.args = std::move(args);
    r.window_label = "main";
    r.app = target ? target : &app;
    r.reply = shell::Reply([promise](bool ok, std::string json) { promise->set_value({ok, std::move(json)}); });
    auto future = promise->get_future();
    // dispatch_command returns false for any name that is not in the table. No reply comes in that
    // case, so the future is never waited on and an empty Answer is returned.
    const bool handled = core::dispatch_command(r);
    if (!handled) return {false, {}};
    // Sync commands have already set the value by this point. Async ones finish later, so the wait
    // is bounded and a timeout reports the command's name.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << command;
    return {true, future.get()};
  }
  // The pending update is held outside the App and outlives each test. Clearing it here makes the
  // first getPendingUpdate read null whatever order the tests run in.
  void SetUp() override { updater::clear_pending_update(); }
};

TEST_F(Dispatch, TheTableHoldsThePagesCommandsWithTheirRunModes) {
  using enum core::RunMode;
  const std::map<std::string_view, core::RunMode> expected = {
      {"notify", Sync},
      {"exitApp", Sync},
      {"app_close", Sync},
      {"regEnable", Sync},
      {"regDisable", Sync},
      {"isRegEnabled", Sync},
      {"appVersion", Sync},
      {"getExePath", Sync},
      {"getAppName", Sync},
      {"closeWindow", Sync},
      {"checkUpdate", Async},
      {"getPlatform", Sync},
      {"checkOnline", Sync},
      {"app_minimize", Sync},
      {"silentUpdate", Async},
      {"installUpdate", Sync},
      {"downloadUpdate", Async},
      {"downloadUpdateProgress", Async},
      {"move_window_by", Sync},
      {"app_is_maximized", Sync},
      {"openUpdateWindow", Async},
      {"getPendingUpdate", Sync},
      {"setPendingUpdate", Sync},
      {"app_toggle_maximize", Sync},
      {"app_start_dragging", Sync},
      {"set_tray_visibility", Sync},
      {"hideAccessibilityWindow", Sync},
      {"openAccessibilityWindow", Sync},
  };
  std::map<std::string_view, core::RunMode> table;
  // emplace reports false when a name is already in the map. That flags a table that lists a
  // command twice, even though the map comparison afterwards would still pass.
  for (const auto& e : core::command_table()) EXPECT_TRUE(table.emplace(e.name, e.mode).second) << "twice: " << e.name;
  // Comparing whole maps checks that every expected command exists with its mode, and also that
  // the table holds no others.
  EXPECT_EQ(table, expected);
}

TEST_F(Dispatch, NamesMatchExactlyAndCaseSensitively) {

  // Each miss differs from "getPlatform" only by case, a leading or trailing space, an extra
  // suffix, being a prefix, or being empty.
  for (const char* miss : {"getplatform", "GetPlatform", "getPlatform ", " getPlatform", "getPlatformX", "get", ""}) {
    SCOPED_TRACE(miss);
    EXPECT_FALSE(call(miss).first);
  }
  // Keys that a command does not read are ignored. getPlatform still answers with the JSON string
  // "LINUX".
  auto [handled, a] = call("getPlatform", {{"anything", 1}});
  ASSERT_TRUE(handled);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, "\"LINUX\"");
}

TEST_F(Dispatch, FactsOfTheProgram) {
  EXPECT_EQ(call("appVersion").second.json, "\"2.1.0\"");
  EXPECT_EQ(call("getAppName").second.json, "\"Ombravista\"");
  // This App is used only as a target, to show getAppName's fallback when the product name is
  // empty.
  shell::App nameless{test_context(""), core::dispatch_command, {}};
  EXPECT_EQ(call("getAppName", nlohmann::json::object(), &nameless).second.json, "\"MyApp\"");
  auto exe = call("getExePath").second;
  EXPECT_TRUE(exe.ok);
  // The answer names the running executable, which is this test binary.
  EXPECT_NE(exe.json.find("core_dispatcher_test"), std::string::npos) << exe.json;
}

TEST_F(Dispatch, ArgumentErrorsNameTheKeyAndTheCommand) {
  struct Case {
    std::string command;
    nlohmann::json args;
    std::string error;
  } cases[] = {
      {"move_window_by",
       {{"dx", 1.5}, {"dy", 0}},
       "invalid args `dx` for command `move_window_by`: invalid type: floating point `1.5`, expected a 32-bit integer"},
      {"move_window_by",
       {{"dx", "3"}, {"dy", 0}},
       "invalid args `dx` for command `move_window_by`: invalid type: string \"3\", expected a 32-bit integer"},
      {"move_window_by",
       {{"dx", 2147483648LL}, {"dy", 0}},
       "invalid args `dx` for command `move_window_by`: invalid value: integer `2147483648`, expected a 32-bit "
       "integer"},
      {"move_window_by",
       {{"dx", -5}},
       "invalid args `dy` for command `move_window_by`: command move_window_by missing required key dy"},
      {"installUpdate", nlohmann::json::object(),
       "invalid args `installerPath` for command `installUpdate`: command installUpdate missing required key "
       "installerPath"},
      {"installUpdate",
       {{"installerPath", "/tmp/x"}},
       "invalid args `fileType` for command `installUpdate`: command installUpdate missing required key fileType"},
      {"set_tray_visibility",
       {{"visible", "false"}},
       "invalid args `visible` for command `set_tray_visibility`: invalid type: string \"false\", expected a boolean"},
      {"set_tray_visibility",
       {{"visible", 0}},
       "invalid args `visible` for command `set_tray_visibility`: invalid type: integer `0`, expected a boolean"},
      {"downloadUpdateProgress",
       {{"url", nullptr}},
       "invalid args `url` for command `downloadUpdateProgress`: invalid type: null, expected a string"},
      {"closeWindow",
       {{"window", nullptr}},
       "invalid args `window` for command `closeWindow`: invalid type: null, expected a string"},
      {"closeWindow", nlohmann::json::object(),
       "invalid args `window` for command `closeWindow`: command closeWindow missing required key window"},
      {"notify",
       {{"body", "B"}},
       "invalid args `title` for command `notify`: command notify missing required key title"},
      {"notify",
       {{"title", "A"}, {"body", 3}},
       "invalid args `body` for command `notify`: invalid type: integer `3`, expected a string"},
      {"setPendingUpdate",
       {{"update", 5}},
       "invalid args `update` for command `setPendingUpdate`: invalid type: integer `5`, expected struct UpdateInfo"},
      {"openUpdateWindow",
       {{"update", "x"}},
       "invalid args `update` for command `openUpdateWindow`: invalid type: string \"x\", expected struct UpdateInfo"},
  };
  // The messages show that keys are read in table order. move_window_by given only dx fails on dy,
  // and installUpdate with nothing reports installerPath before fileType. 2147483648 is one past
  // the 32-bit maximum, so it is an invalid value, not an invalid type.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    auto [handled, a] = call(c.command, c.args);
    ASSERT_TRUE(handled);
    EXPECT_FALSE(a.ok);
    // The error arrives as a JSON string. Dumping c.error adds the outer quotes and escapes the
    // inner ones, so "3" is expected as \"3\".
    EXPECT_EQ(a.json, nlohmann::json(c.error).dump());
  }
}

TEST_F(Dispatch, PendingUpdateRoundTripKeepsTheFieldOrder) {
  EXPECT_EQ(call("getPendingUpdate").second.json, "null");
  // The input sends file_size and an unknown key, and leaves out file_type, is_force_update and
  // notes. The stored record drops the unknown key, renames file_size to size, fills "", false and
  // null for the missing fields, and prints the fields in its own fixed order.
  auto set =
      call("setPendingUpdate",
           {{"update",
             {{"download_url", "https://h/x.exe"}, {"version", "2.2.0"}, {"file_size", "12 MB"}, {"unknown", true}}}});
  EXPECT_TRUE(set.second.ok);
  EXPECT_EQ(set.second.json, "null");
  const std::string expected =
      R"({"version":"2.2.0","download_url":"https://h/x.exe","file_type":"","is_force_update":false,"notes":null,"size":"12 MB"})";
  EXPECT_EQ(call("getPendingUpdate").second.json, expected);
  EXPECT_EQ(call("getPendingUpdate").second.json, expected) << "reading does not consume the record";

  // A refused record leaves the slot as it was.
  EXPECT_FALSE(call("setPendingUpdate", {{"update", {{"version", "3"}}}}).second.ok);
  EXPECT_EQ(call("getPendingUpdate").second.json, expected);

  // An explicit null update empties the slot and succeeds.
  EXPECT_TRUE(call("setPendingUpdate", {{"update", nullptr}}).second.ok);
  EXPECT_EQ(call("getPendingUpdate").second.json, "null");
  // The record is stored directly through updater, not through the command. Then setPendingUpdate
  // with no arguments also empties it, so a missing update key acts like null.
  updater::set_pending_update(updater::UpdateInfo{"1", "u", "", false, {}, {}});
  EXPECT_TRUE(call("setPendingUpdate").second.ok);
  EXPECT_EQ(call("getPendingUpdate").second.json, "null");
}

TEST_F(Dispatch, ClosingAWindowThatDoesNotExistIsNoError) {
  // An unknown window label is not an error: closeWindow answers ok with null.
  auto [handled, a] = call("closeWindow", {{"window", "nowhere"}});
  ASSERT_TRUE(handled);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, "null");
}

}  // namespace
