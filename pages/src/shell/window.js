// Operations of the window that shows the calling page, and the list of web views.
// The shell answers each for the calling window; operations the pages are not granted
// reject with "Command <key> not allowed by ACL", and callers fall back on commands.
import { invoke } from './ipc.js';

/** Sent by the shell to a window's own page whenever the window's size or state changes. */
export const RESIZED_EVENT = 'shell://resized';

const windowOperation = (op) => () => invoke(`plugin:window|${op}`, {});

const currentWindow = Object.freeze({
  close: windowOperation('close'),
  isMaximized: windowOperation('is_maximized'),
  minimize: windowOperation('minimize'),
  toggleMaximize: windowOperation('toggle_maximize'),
  startDragging: windowOperation('start_dragging'),
});

export function getCurrentWindow() {
  return currentWindow;
}

// Every web view of the program as {label, windowLabel, url}: the address it shows.
export async function getAllWebviews() {
  const views = await invoke('plugin:webview|get_all_webviews', {});
  if (!Array.isArray(views)) throw new Error('the shell answered the web view list with something else than a list');
  return views.map(({ label, windowLabel, url }) => ({ label, windowLabel, url: typeof url === 'string' ? url : '' }));
}
