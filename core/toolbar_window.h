#pragma once
// The floating accessibility toolbar: its window and the page commands that open, hide and
// move it. Where it opens is in core/toolbar_placement.h, what it remembers in
// core/toolbar_position.h.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/toolbar_placement.h"
#include "core/toolbar_position.h"
#include "shell/app_context.h"

namespace shell {
class App;
}  // namespace shell

namespace core {

inline constexpr std::string_view kToolbarLabel = "accessibility";

// The toolbar window's definition (placed after the build, so it carries no position).
shell::WindowConfig accessibility_window_config();

// Page commands. The forms with a cache and a base folder serve tests; the others use the
// app's cache and the roaming folder.
std::expected<void, std::string> open_accessibility_window(shell::App& app);
std::expected<void, std::string> open_accessibility_window(shell::App& app, WindowPosCache& cache,
                                                           const std::filesystem::path& base);
// At start: builds the toolbar hidden where it opens, for its page to show it once it has
// read the toolbar's switch; a toolbar switched off is never on the screen. Nothing when
// the toolbar exists.
std::expected<void, std::string> prepare_accessibility_window(shell::App& app);
std::expected<void, std::string> prepare_accessibility_window(shell::App& app, WindowPosCache& cache,
                                                              const std::filesystem::path& base);
std::expected<void, std::string> hide_accessibility_window(shell::App& app);
// After the screen's monitors changed: a toolbar that the change left (partly) outside
// every monitor's visible area goes where a remembered point is placed at start
// (reachable_toolbar_position); one still whole on the screen stays. Nothing is saved or
// cached: the remembered point changes only when the user moves the toolbar. Nothing
// without a toolbar window (shown or hidden). The form with monitors serves tests; the
// other asks the app for today's.
void keep_toolbar_on_screen(shell::App& app);
void keep_toolbar_on_screen(shell::App& app, const std::vector<shell::Monitor>& monitors);
// Moves the calling window by (dx, dy) physical pixels; the toolbar's new place is saved.
void move_window_by(shell::App& app, const std::string& caller, std::int32_t dx, std::int32_t dy);
void move_window_by(shell::App& app, const std::string& caller, std::int32_t dx, std::int32_t dy, WindowPosCache& cache,
                    const std::filesystem::path& base);

}  // namespace core
