// The "updates" window is described once: both of its openers build the same window, and
// only the update-window routine centres it.
#include "updater/update_window.h"

#include <gtest/gtest.h>

namespace updater {
namespace {

TEST(UpdatesWindow, BothOpenersBuildTheSameWindowOnlyThePlaceDiffers) {
  const shell::WindowConfig tray = updates_window_config(UpdatesWindowPlace::ShellDefault, "");
  const shell::WindowConfig routine = updates_window_config(UpdatesWindowPlace::Centred, "");
  EXPECT_EQ(tray.label, "updates");
  EXPECT_EQ(tray.url, "update.html");
  EXPECT_EQ(tray.title, "Check Updates");
  EXPECT_FALSE(tray.resizable);
  EXPECT_FALSE(tray.maximizable);
  EXPECT_FALSE(tray.minimizable);
  EXPECT_TRUE(tray.visible);
  EXPECT_FALSE(tray.center);
  EXPECT_TRUE(routine.center);
  EXPECT_EQ(tray.background, "#0a0a0f");

  // Every other property is the shell's own default.
  shell::WindowConfig shell_default;
  shell_default.label = tray.label;
  shell_default.url = tray.url;
  shell_default.title = tray.title;
  shell_default.resizable = shell_default.maximizable = shell_default.minimizable = false;
  shell_default.background = tray.background;
  EXPECT_EQ(tray, shell_default);
  shell::WindowConfig centred = routine;
  centred.center = false;
  EXPECT_EQ(centred, tray);
}

// The window opens on its page's background in the theme the pages last told: the light
// one only for "light", the dark one for anything else (none told yet, another name).
TEST(UpdatesWindow, OpensOnTheBackgroundOfThePagesTheme) {
  const struct {
    const char* theme;
    const char* background;
  } cases[] = {
      {"light", "#f0f4f8"}, {"dark", "#0a0a0f"}, {"", "#0a0a0f"}, {"Light", "#0a0a0f"}, {"blue", "#0a0a0f"},
  };
  for (const auto& c : cases) {
    for (UpdatesWindowPlace place : {UpdatesWindowPlace::ShellDefault, UpdatesWindowPlace::Centred}) {
      const shell::WindowConfig config = updates_window_config(place, c.theme);
      EXPECT_EQ(config.background, c.background) << "theme \"" << c.theme << "\"";
      // Only the background follows the theme.
      shell::WindowConfig dark = updates_window_config(place, "dark");
      dark.background = config.background;
      EXPECT_EQ(config, dark) << "theme \"" << c.theme << "\"";
    }
  }
}

}  // namespace
}  // namespace updater
