#pragma once
// The overlay's windows (the page "main", its tint and its border) are transparent: on a
// screen without a compositing manager they would turn it black. There they stay hidden,
// with one line on standard error saying why; the rest of the program (tray, shortcuts,
// toolbar) runs on, and the overlay comes back as soon as a compositing manager starts.
#include <string_view>

namespace shell {
class App;
}

namespace core {

inline constexpr std::string_view kNotCompositedLine =
    "The screen is not dimmed: no compositing manager is running, and without one the overlay's transparent "
    "windows would paint the screen black; it appears as soon as a compositing manager starts.";

// Hides the overlay now when the screen is not composited and follows every later change.
// Main thread, after the overlay's tint and border are attached; callable once.
void follow_screen_compositing(shell::App& app);

}  // namespace core
