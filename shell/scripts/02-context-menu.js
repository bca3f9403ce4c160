// The web view's context menu is suppressed; keyboard shortcuts are left alone.
window.addEventListener('contextmenu', function (e) { e.preventDefault(); }, true);
