#pragma once
// Transparent web views painted from fresh snapshots of their page.
//
// Without accelerated compositing, WebKitGTK 2.50 keeps one backing store per view and
// blends each partial update of the page over it. For an opaque page that is harmless;
// for a transparent one every repaint of a translucent pixel darkens it further and
// content that goes away leaves its pixels behind. A snapshot, on the other hand, is the
// page painted whole into a new image, so it is always right.
//
// A view given to `paint_from_snapshots` never shows its backing store: whenever WebKit
// invalidates any part of the view (it does so after each update of the page), the view
// asks for a snapshot of its visible area and paints the latest one it has. One snapshot
// is in flight at a time; invalidations that arrive meanwhile ask for one more once it is
// back, so the last picture shown is always taken after the page's last change. A static
// page costs nothing: no invalidation, no snapshot.
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

// Main thread; call once per view, before it is realized.
void paint_from_snapshots(WebKitWebView* view);

// How many snapshots the view has painted so far (0 for a view that does not paint from
// snapshots); for tests and benchmarks.
unsigned snapshots_painted(WebKitWebView* view);

}  // namespace shell
