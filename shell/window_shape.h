#pragma once
// What a toplevel of native drawing needs of the toolkit and the display server: a visual
// with alpha, a shape for input and for what shows, a clear start of each frame, a map
// after someone else's unmap. Main thread only.
typedef struct _GtkWidget GtkWidget;

namespace shell {

// Gives a toplevel a visual with an alpha channel (when the screen has one) and lets the
// program paint all of its pixels.
void use_transparent_visual(GtkWidget* window);

// Makes a toplevel of the alpha visual (use_transparent_visual) transparent on the screen
// from its realization on, before the program paints it: the display server clears it to
// nothing rather than showing whatever its new pixmap holds (often opaque black). Nothing
// for a toplevel of another visual.
void clear_before_first_frame(GtkWidget* window);

// Maps a toplevel that GTK takes for mapped again, for when someone else (a window manager,
// a tool) unmapped it: GTK would not show it again itself. Nothing for one not mapped.
void map_again(GtkWidget* toplevel);

// An empty input shape lets every pointer event through the widget to what lies below it;
// `through` false takes them again. Set on the widget: GTK re-applies it whenever the
// widget is realized.
void set_click_through(GtkWidget* widget, bool through);

// Makes the toplevel's rectangle (x, y, width, height), in its logical pixels, all there is
// of it on the screen (its bounding shape): the rest of it shows nothing and is no part of
// the window for the display server, so a compositor has nothing there to draw again
// whenever something below it changes. The window keeps its size; a width or height of 0
// or less takes the shape away. Set on the widget: GTK re-applies it whenever the widget
// is realized.
void set_shown_area(GtkWidget* window, int x, int y, int width, int height);

// Clears a transparent toplevel to nothing at the start of each of its frames, before its
// children draw: what the last frame left never shows through what they draw now.
void clear_each_frame(GtkWidget* window);

}  // namespace shell
