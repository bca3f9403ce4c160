// Stand-ins for what the shell and the web view give a page, shared by the page tests.
import { vi } from 'vitest';

/** A local storage over a map that records its writes; `initial` seeds it. */
export function fakeStorage(initial = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    writes: [],
    get length() {
      return data.size;
    },
    key: (i) => [...data.keys()][i] ?? null,
    getItem: (k) => (data.has(k) ? data.get(k) : null),
    setItem(k, v) {
      this.writes.push([k, String(v)]);
      data.set(k, String(v));
    },
    removeItem: (k) => data.delete(k),
    clear: () => data.clear(),
  };
}

/**
 * A stand-in for the bridge the shell injects as window.__SHELL_IPC__. It records every
 * command and sent event in one log (["invoke", cmd, args] and ["emit", event, payload]),
 * keeps listeners and delivers events to them. `answer(cmd, value | fn)` sets what a
 * command settles with: a function is called with the arguments and may throw or return a
 * promise; a command without an answer settles with null.
 */
export function fakeBridge() {
  const log = [];
  const listeners = new Map();
  const answers = new Map();
  let nextId = 1;
  const ipc = {
    log,
    listeners,
    answer(cmd, value) {
      answers.set(cmd, value);
      return ipc;
    },
    invoke: vi.fn((cmd, args) => {
      if (cmd === 'plugin:event|emit') log.push(['emit', args.event, args.payload]);
      else log.push(['invoke', cmd, args]);
      if (!answers.has(cmd)) return Promise.resolve(null);
      const a = answers.get(cmd);
      if (typeof a !== 'function') return Promise.resolve(a);
      try {
        return Promise.resolve(a(args));
      } catch (e) {
        return Promise.reject(e);
      }
    }),
    listen: vi.fn((event, fn) => {
      const id = nextId++;
      listeners.set(id, { event, fn });
      return Promise.resolve(id);
    }),
    unlisten: vi.fn((event, id) => {
      listeners.delete(id);
      return Promise.resolve();
    }),
    /** Delivers an event to every listener of it, as the shell does. */
    deliver(event, payload) {
      for (const [id, l] of [...listeners]) if (l.event === event) l.fn({ event, id, payload });
    },
    listening: (event) => [...listeners.values()].some((l) => l.event === event),
    sent: (event) => log.filter((e) => e[0] === 'emit' && e[1] === event).map((e) => e[2]),
    invoked: (cmd) => log.filter((e) => e[0] === 'invoke' && e[1] === cmd).map((e) => e[2]),
  };
  return ipc;
}

/** Installs a fresh storage and bridge; returns them and a function that removes them. */
export function installFakes(initialStorage = {}) {
  const storage = fakeStorage(initialStorage);
  const ipc = fakeBridge();
  vi.stubGlobal('localStorage', storage);
  window.__SHELL_IPC__ = ipc;
  const remove = () => {
    vi.unstubAllGlobals();
    delete window.__SHELL_IPC__;
  };
  return { storage, ipc, remove };
}

/** Lets pending promise callbacks run. */
export async function settle(rounds = 20) {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
