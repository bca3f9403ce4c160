// The guards the settings page sets up once when it opens: they keep the page from being
// reloaded or showing the web view's menu.

/** True for the key presses that would reload the page: F5, and Ctrl or Meta with R. */
export function isReloadKey(event) {
  if (event.key === 'F5') return true;
  return (event.key === 'r' || event.key === 'R') && Boolean(event.ctrlKey || event.metaKey);
}

/**
 * Cancels every context-menu request on the document and every reload key on the window.
 * Returns the function that removes both.
 */
export function installPageGuards(win = window) {
  const doc = win.document;
  const noMenu = (event) => event.preventDefault();
  const noReload = (event) => {
    if (isReloadKey(event)) event.preventDefault();
  };
  doc.addEventListener('contextmenu', noMenu);
  win.addEventListener('keydown', noReload);
  return () => {
    doc.removeEventListener('contextmenu', noMenu);
    win.removeEventListener('keydown', noReload);
  };
}
