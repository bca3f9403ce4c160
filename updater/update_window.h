#pragma once
// The update-window routine: keeps a given record in the pending-update slot, then builds
// the window "updates" or brings it forward and hands its page the record.
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_context.h"
#include "updater/update_info.h"

namespace shell {
class App;
}

namespace updater {

inline constexpr std::string_view kUpdatesWindowLabel = "updates";

// Where a new "updates" window goes: the shell's default place (the tray's "Check for
// updates") or the centre of the screen (the update-window routine).
enum class UpdatesWindowPlace { ShellDefault, Centred };

// What the update page paints first: its theme's background, the dark one unless the
// user chose the light theme.
inline constexpr const char* kUpdatesBackground = "#0a0a0f";
inline constexpr const char* kUpdatesLightBackground = "#f0f4f8";

// The window "updates" as both of its openers build it: the page "update.html", the title
// "Check Updates", not resizable, maximizable or minimizable, shown when built, on the
// background of the pages' theme `theme` ("light", or any other text for the dark one);
// every other property is the shell's default. Whichever opener builds it first decides
// its place.
shell::WindowConfig updates_window_config(UpdatesWindowPlace place, const std::string& theme);

// Every failure inside is dropped; nothing is reported to the caller. A new window opens on
// the background of the pages' theme `theme`.
void open_update_window(shell::App& app, std::optional<UpdateInfo> update, const std::string& theme);

}  // namespace updater
