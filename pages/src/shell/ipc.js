// The pages' only way to reach native code: commands and events through the bridge that
// the shell injects into every page as window.__SHELL_IPC__.

function bridge() {
  const ipc = typeof window !== 'undefined' ? window.__SHELL_IPC__ : undefined;
  if (!ipc) throw new Error('the shell bridge is not available');
  return ipc;
}

// Calls a command of the program or an operation of the shell ("plugin:window|close").
// Settles with the answer, or rejects with the error value (usually a text).
export function invoke(cmd, args = {}) {
  try {
    return Promise.resolve(bridge().invoke(cmd, args));
  } catch (e) {
    return Promise.reject(e);
  }
}

// Calls `handler` with {event, id, payload} for every delivery of `event`. Resolves to a
// function that stops the listener; calling it more than once does nothing more.
export async function listen(event, handler) {
  const ipc = bridge();
  const id = await ipc.listen(event, handler);
  let stopped = false;
  return () => {
    if (stopped) return Promise.resolve();
    stopped = true;
    return Promise.resolve(ipc.unlisten(event, id));
  };
}

// Sends `event` with `payload` to every page and to the native listeners.
export function emit(event, payload) {
  return invoke('plugin:event|emit', { event, payload });
}

// Waits for nothing and reports nothing: for a command or an event whose outcome changes
// nothing for the page.
export const quietly = (promise) => Promise.resolve(promise).catch(() => {});

// Sends `event` like `emit`, for a page that does not look at the outcome.
export const emitQuietly = (event, payload) => quietly(emit(event, payload));

// Sends `event` with `payload` to the page of the window `label` only.
export function emitTo(label, event, payload) {
  return invoke('plugin:event|emit_to', { target: label, event, payload });
}
