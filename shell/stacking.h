#pragma once
// Windows that no window manager manages and that the program itself keeps above the
// windows of every other program, in an order of its own.
//
// A window manager frames, moves, resizes, tiles, lists and focuses the windows it manages
// as it sees fit, and a reparenting one puts each into a frame of its own that takes the
// clicks an empty input shape would have let through. A window that must cover the screen,
// let every click through and stay on top whatever window manager runs (or none) is
// therefore left to none: on X11 it is override-redirect. What lies above it is then the
// program's business: it watches the screen's top-level windows and, whenever an ordinary
// window of another program ends above its own, puts its own back on top in their order.
// Its own restacking is no reason to restack, so the two never chase each other.
//
// Menus, tooltips and other unmanaged windows of other programs (a screen locker among
// them) are left above when they are: they are short-lived or must stay on top themselves.
//
// Under Xwayland the kept windows are also mapped again, bottom first, a while after one of
// them maps and after any other window unmaps: mutter lets clicks through them and draws
// them in their order only so (stacking.cpp says how it was measured).
//
// Main thread only (the GTK event loop). Off X11 nothing is done; such windows are only
// asked to stay above (gtk_window_set_keep_above).
#include <cstdint>

typedef struct _GtkWidget GtkWidget;

namespace shell {

// Tiers of the kept windows, lowest first: a higher tier stays above a lower one.
inline constexpr int kScreenTier = 0;   // windows that cover the screen
inline constexpr int kControlTier = 1;  // small windows the user works with over them

// Makes the toplevel unmanaged and keeps it on top, in `tier`, above the windows of that
// tier kept before it. Call it before the toplevel is first mapped: a window manager takes
// the windows it sees mapped. It stays kept until it is destroyed or released.
void keep_on_top(GtkWidget* toplevel, int tier);
// The same, directly below `above`, in its tier; false, and nothing done, when `above` is
// not kept on top.
bool keep_on_top_below(GtkWidget* toplevel, GtkWidget* above);
// No longer kept on top; it stays unmanaged.
void release_from_top(GtkWidget* toplevel);
bool kept_on_top(GtkWidget* toplevel);

// Under Xwayland, maps the kept windows again, bottom first, as a while after one of them
// maps: for a surface of another kind that has just shown, which a compositor that draws
// windows in the order they were mapped (KWin 5.27, measured) puts above them. Nothing
// elsewhere.
void map_kept_again_soon();

// True when the default display is an Xwayland's.
bool default_display_on_xwayland();

// How often the kept windows were put back on top so far.
std::uint64_t kept_on_top_restacks();

}  // namespace shell
