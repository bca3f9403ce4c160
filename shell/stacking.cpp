#include "shell/stacking.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>

#include "shell/x_owned.h"

namespace shell {
namespace {

struct Kept {
  GtkWidget* widget;
  int tier;
};

// The kept windows and the watch on the screen's top-level windows. Lives for the process.
struct Keeper {
  std::vector<Kept> order;        // bottom first
  GdkDisplay* display = nullptr;  // the watched display, once one is
  Display* dpy = nullptr;
  ::Window root = 0;
  bool own_substructure = false;  // the root's substructure events were asked for here alone
  guint pending = 0;              // the idle source of a restack to come
  bool certain = false;           // that restack need not look first
  std::uint64_t restacks = 0;
  // Under Xwayland kept windows may be mapped again, each after the one below it: after
  // maps and unmaps where the compositor needs that (`remapping`), or when asked.
  bool xwayland = false;
  bool remapping = false;
  guint remap_pending = 0;     // the timer of the next remap
  std::size_t remap_pass = 0;  // its pass
  // The request serials [first, end) of each remap whose notifications may still come.
  std::vector<std::pair<unsigned long, unsigned long>> remaps;
};

Keeper& keeper() {
  static Keeper k;
  return k;
}

::Window xid_of(GtkWidget* widget) {
  GdkWindow* g = gtk_widget_get_window(widget);
  return g && GDK_IS_X11_WINDOW(g) ? gdk_x11_window_get_xid(g) : 0;
}

bool ours(::Window w) {
  if (w == 0) return false;
  for (const Kept& k : keeper().order)
    if (xid_of(k.widget) == w) return true;
  return false;
}

// The realized kept windows, bottom first.
std::vector<::Window> kept_ids() {
  std::vector<::Window> ids;
  for (const Kept& k : keeper().order)
    if (::Window w = xid_of(k.widget)) ids.push_back(w);
  return ids;
}

// True when an ordinary window of another program is above the lowest kept window, or the
// kept windows are out of their order.
bool out_of_place(const std::vector<::Window>& ids) {
  Keeper& k = keeper();
  ::Window root = 0, parent = 0;
  XMemory<::Window> children;
  unsigned count = 0;
  GdkDisplay* display = k.display;
  gdk_x11_display_error_trap_push(display);
  const bool listed = XQueryTree(k.dpy, k.root, &root, &parent, children.out(), &count) != 0;
  bool wrong = false;
  if (listed) {
    std::size_t next = 0;  // the kept window expected next, going up
    for (unsigned i = 0; i < count && !wrong; ++i) {
      const ::Window w = children[i];
      if (std::find(ids.begin(), ids.end(), w) != ids.end()) {
        wrong = next >= ids.size() || ids[next] != w;
        ++next;
        continue;
      }
      if (next == 0) continue;  // below all of ours
      XWindowAttributes a;
      if (XGetWindowAttributes(k.dpy, w, &a) && a.map_state == IsViewable && !a.override_redirect) wrong = true;
    }
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return wrong;
}

void restack_now() {
  Keeper& k = keeper();
  std::vector<::Window> ids = kept_ids();
  if (ids.empty()) return;
  if (!k.certain && !out_of_place(ids)) return;
  std::reverse(ids.begin(), ids.end());  // top first, as XRestackWindows takes them
  GdkDisplay* display = k.display;
  gdk_x11_display_error_trap_push(display);
  XRaiseWindow(k.dpy, ids.front());
  if (ids.size() > 1) XRestackWindows(k.dpy, ids.data(), static_cast<int>(ids.size()));
  gdk_x11_display_error_trap_pop_ignored(display);
  gdk_display_flush(display);
  ++k.restacks;
}

// One restack for a burst of events, once the loop is idle; `certain` when an event showed
// a window of another program put directly above one of ours.
void schedule(bool certain) {
  Keeper& k = keeper();
  k.certain = k.certain || certain;
  if (k.pending) return;
  k.pending = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer) -> gboolean {
        restack_now();
        keeper().pending = 0;
        keeper().certain = false;
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

// Mutter under Xwayland (43) takes an override-redirect window's empty input shape into its
// own picking of the window under the pointer only from a map that comes some moments after
// the window's first (mapped once, with the shape already set, it kept taking the clicks
// meant for the Wayland windows below; mapped again 300 ms later, it let them through; again
// within a few milliseconds, it did not), and no longer once another window has shown above
// it and gone. It also draws such windows in the order they were last mapped, whatever their
// stacking order says. So under Xwayland the kept windows are all mapped again, each after
// the ones below it, a while after one of them maps and after any other window unmaps. The
// toolkit never hears of these maps and unmaps: its windows stay mapped for it.
void remap_now() {
  Keeper& k = keeper();
  std::vector<::Window> ids;
  for (const Kept& kept : k.order)
    if (::Window w = xid_of(kept.widget); w && gtk_widget_get_mapped(kept.widget)) ids.push_back(w);
  if (ids.empty()) return;
  GdkDisplay* display = k.display;
  gdk_x11_display_error_trap_push(display);
  const unsigned long first = NextRequest(k.dpy);
  for (::Window w : ids) {
    XUnmapWindow(k.dpy, w);
    XMapWindow(k.dpy, w);
  }
  k.remaps.emplace_back(first, NextRequest(k.dpy));
  gdk_x11_display_error_trap_pop_ignored(display);
  gdk_display_flush(display);
}

// When the windows are mapped again. Mapped again at once, within a few milliseconds of
// the first map, mutter still took the clicks; some 300 ms later it let them through. The
// second pass is for a busy machine, where the first may still come too soon.
constexpr guint kRemapDelaysMs[] = {300, 2000};

gboolean on_remap_timer(gpointer) {
  Keeper& k = keeper();
  k.remap_pending = 0;
  remap_now();
  if (++k.remap_pass < std::size(kRemapDelaysMs))
    k.remap_pending =
        g_timeout_add(kRemapDelaysMs[k.remap_pass] - kRemapDelaysMs[k.remap_pass - 1], &on_remap_timer, nullptr);
  return G_SOURCE_REMOVE;
}

// Each burst of maps and unmaps starts the passes again (the delay counted from its last).
void schedule_remap() {
  Keeper& k = keeper();
  if (k.remap_pending) g_source_remove(k.remap_pending);
  k.remap_pass = 0;
  k.remap_pending = g_timeout_add(kRemapDelaysMs[0], &on_remap_timer, nullptr);
}

// A map or unmap notification that a remap caused. Notifications come in the order of the
// requests: a remap whose last request is behind the one a notification follows is done.
// (Serials grow; their differences hold across a wrap.)
bool from_remap(const XEvent* ev) {
  Keeper& k = keeper();
  const unsigned long serial = ev->xany.serial;
  std::erase_if(k.remaps, [&](const auto& r) { return static_cast<long>(serial - r.second) >= 0; });
  if (ev->type != MapNotify && ev->type != UnmapNotify) return false;
  return std::any_of(k.remaps.begin(), k.remaps.end(),
                     [&](const auto& r) { return serial - r.first < r.second - r.first; });
}

GdkFilterReturn on_event(GdkXEvent* xevent, GdkEvent*, gpointer) {
  Keeper& k = keeper();
  const auto* ev = static_cast<const XEvent*>(xevent);
  if (k.xwayland && ev->xany.display == k.dpy && from_remap(ev)) {
    // The window's own copy is the toolkit's: it must not take the window for unmapped.
    if (ev->xany.window != k.root) return GDK_FILTER_REMOVE;
    return k.own_substructure ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
  }
  // The `event` member of a structure event: the root for the copies the watch asked for.
  if (ev->xany.window != k.root || ev->xany.display != k.dpy) return GDK_FILTER_CONTINUE;
  switch (ev->type) {
    case ConfigureNotify: {
      const XConfigureEvent& c = ev->xconfigure;
      if (c.window == k.root) return GDK_FILTER_CONTINUE;  // the screen itself changed
      if (c.override_redirect || ours(c.window)) break;
      // One now directly above one of ours was raised or restacked there: no need to look.
      // Any other may have been raised too, above a window that is not ours but lies above
      // ours (one the toolkit made and never maps, say): the restack looks first, and a
      // window that only moved below ours costs that look and no restack.
      schedule(ours(c.above));
      break;
    }
    case MapNotify:
      // A window that maps may be anywhere in the stack (a new one starts on top); one of
      // ours that maps may be out of its order.
      if (!ev->xmap.override_redirect || ours(ev->xmap.window)) schedule(false);
      if (k.remapping && ours(ev->xmap.window)) schedule_remap();
      break;
    case CirculateNotify:
      if (ev->xcirculate.place == PlaceOnTop && !ours(ev->xcirculate.window)) schedule(false);
      break;
    case ReparentNotify:
      // A window given back to the root (its window manager gone) lands on top.
      if (ev->xreparent.parent == k.root && !ev->xreparent.override_redirect) schedule(false);
      break;
    case UnmapNotify:
      // Under Xwayland mutter let clicks through the kept windows no longer once some other
      // window had shown over them and gone (a tooltip of the toolbar's): they are mapped
      // again after every other window that goes.
      if (k.remapping && !ours(ev->xunmap.window)) schedule_remap();
      break;
    case CreateNotify:
    case DestroyNotify:
    case GravityNotify: break;
    default: return GDK_FILTER_CONTINUE;
  }
  return k.own_substructure ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

// The display closed: its windows are gone, and a display opened later is watched anew.
void forget_display(GdkDisplay* display, gboolean, gpointer) {
  Keeper& k = keeper();
  if (k.display != display) return;
  gdk_window_remove_filter(nullptr, &on_event, nullptr);
  if (k.pending) g_source_remove(k.pending);
  if (k.remap_pending) g_source_remove(k.remap_pending);
  k = Keeper{};
}

// Xwayland from 23.1 on has an extension of its name; before, only its outputs tell
// ("XWAYLAND0", ...).
bool on_xwayland(GdkDisplay* display) {
  int opcode = 0, event = 0, error = 0;
  if (XQueryExtension(GDK_DISPLAY_XDISPLAY(display), "XWAYLAND", &opcode, &event, &error)) return true;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    const char* model = gdk_monitor_get_model(gdk_display_get_monitor(display, i));
    if (model && g_str_has_prefix(model, "XWAYLAND")) return true;
  }
  return false;
}

// KWin needs no remap after other windows map and go: it keeps our X windows' order among
// themselves as they are stacked. And a remap costs it: a click that comes while it brings
// back a window mapped again (the toolbar's, say) is lost. In a Wayland session KWin is the
// X window manager of its Xwayland too.
bool under_kwin(GdkDisplay* display) {
  const char* name = gdk_x11_screen_get_window_manager_name(gdk_display_get_default_screen(display));
  return name && std::string_view(name) == "KWin";
}

void watch_screen(GdkDisplay* display) {
  Keeper& k = keeper();
  if (k.display == display) return;
  if (GdkDisplay* old = k.display) {
    g_signal_handlers_disconnect_by_func(old, reinterpret_cast<gpointer>(&forget_display), nullptr);
    forget_display(old, FALSE, nullptr);
  }
  k.display = display;
  g_signal_connect(display, "closed", G_CALLBACK(&forget_display), nullptr);
  k.dpy = GDK_DISPLAY_XDISPLAY(display);
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  k.root = gdk_x11_window_get_xid(root);
  k.xwayland = on_xwayland(display);
  k.remapping = k.xwayland && !under_kwin(display);
  const GdkEventMask events = gdk_window_get_events(root);
  k.own_substructure = (events & GDK_SUBSTRUCTURE_MASK) == 0;
  gdk_window_set_events(root, static_cast<GdkEventMask>(events | GDK_SUBSTRUCTURE_MASK));
  gdk_window_add_filter(nullptr, &on_event, nullptr);
}

void set_unmanaged(GtkWidget* widget) {
  if (GdkWindow* g = gtk_widget_get_window(widget)) gdk_window_set_override_redirect(g, TRUE);
}

void on_realize(GtkWidget* widget, gpointer) { set_unmanaged(widget); }

void on_destroy(GtkWidget* widget, gpointer) { release_from_top(widget); }

bool on_x11(GtkWidget* widget) { return GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget)); }

void insert(GtkWidget* toplevel, std::size_t at, int tier) {
  Keeper& k = keeper();
  at = std::min(at, k.order.size());
  k.order.insert(k.order.begin() + static_cast<std::ptrdiff_t>(at), Kept{toplevel, tier});
  // Once unmanaged, always: the handlers stay when the window is released.
  const bool first = g_signal_handler_find(toplevel, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                           reinterpret_cast<gpointer>(&on_realize), nullptr) == 0;
  if (first) {
    g_signal_connect_after(toplevel, "realize", G_CALLBACK(&on_realize), nullptr);
    g_signal_connect(toplevel, "destroy", G_CALLBACK(&on_destroy), nullptr);
    set_unmanaged(toplevel);
  }
  schedule(false);
}

std::size_t index_of(GtkWidget* widget) {
  const auto& order = keeper().order;
  return static_cast<std::size_t>(
      std::find_if(order.begin(), order.end(), [&](const Kept& e) { return e.widget == widget; }) - order.begin());
}

}  // namespace

void keep_on_top(GtkWidget* toplevel, int tier) {
  if (!toplevel || !on_x11(toplevel)) return;
  watch_screen(gtk_widget_get_display(toplevel));
  release_from_top(toplevel);
  const auto& order = keeper().order;
  // Above every kept window of a tier up to its own.
  std::size_t at = order.size();
  while (at > 0 && order[at - 1].tier > tier) --at;
  insert(toplevel, at, tier);
}

bool keep_on_top_below(GtkWidget* toplevel, GtkWidget* above) {
  if (!toplevel || !above || toplevel == above || !on_x11(toplevel)) return false;
  watch_screen(gtk_widget_get_display(toplevel));
  if (!kept_on_top(above)) return false;
  release_from_top(toplevel);
  const std::size_t at = index_of(above);
  insert(toplevel, at, keeper().order[at].tier);
  return true;
}

void release_from_top(GtkWidget* toplevel) {
  Keeper& k = keeper();
  const std::size_t at = index_of(toplevel);
  if (at == k.order.size()) return;
  k.order.erase(k.order.begin() + static_cast<std::ptrdiff_t>(at));
}

void map_kept_again_soon() {
  if (keeper().xwayland) schedule_remap();
}

bool default_display_on_xwayland() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) && on_xwayland(display);
}

bool kept_on_top(GtkWidget* toplevel) { return toplevel && index_of(toplevel) < keeper().order.size(); }

std::uint64_t kept_on_top_restacks() { return keeper().restacks; }

}  // namespace shell
