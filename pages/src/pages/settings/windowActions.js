// The settings window's own title-bar actions. The window has no native frame, so the page
// moves, minimises, maximises and closes it: each action asks the shell's operation on the
// current window first and, when the shell refuses it (the pages are granted only the
// queries and close) or it fails, the program's command of the same purpose.
import { invoke } from '../../shell/ipc.js';
import { getCurrentWindow } from '../../shell/window.js';

async function operationOrCommand(operation, command) {
  try {
    return await operation();
  } catch {
    return invoke(command);
  }
}

/** Whether the window is maximised; rejects only when both ways fail. */
export function queryMaximized() {
  return operationOrCommand(getCurrentWindow().isMaximized, 'app_is_maximized').then(Boolean);
}

export async function minimizeWindow() {
  try {
    await operationOrCommand(getCurrentWindow().minimize, 'app_minimize');
  } catch (error) {
    console.error('Minimize error:', error);
  }
}

/**
 * Maximises or restores the window, then answers whether it is maximised now (undefined
 * when that could not be learnt). A refused toggle falls back on the commands for both
 * steps; a toggle that went through is never repeated.
 */
export async function toggleMaximizeWindow() {
  const current = getCurrentWindow();
  try {
    let toggled = true;
    try {
      await current.toggleMaximize();
    } catch {
      toggled = false;
    }
    if (!toggled) {
      await invoke('app_toggle_maximize');
      return Boolean(await invoke('app_is_maximized'));
    }
    return await queryMaximized();
  } catch (error) {
    console.error('Toggle maximize error:', error);
    return undefined;
  }
}

export async function closeWindow() {
  try {
    await operationOrCommand(getCurrentWindow().close, 'app_close');
  } catch (error) {
    console.error('Close error:', error);
  }
}

/** Starts moving the window with the pointer, as a press on a native title bar does. */
export async function startDraggingWindow() {
  try {
    await operationOrCommand(getCurrentWindow().startDragging, 'app_start_dragging');
  } catch {
    // Nothing to tell the user: the window simply stays where it is.
  }
}
