import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { emit, emitTo, invoke, listen } from './ipc.js';
import { getAllWebviews, getCurrentWindow } from './window.js';

// A stand-in for the bridge the shell injects: records calls, answers from a table, and
// delivers events to the listeners registered through it.
function fakeBridge(answers = {}) {
  const calls = [];
  const listeners = new Map();
  let nextId = 1;
  return {
    calls,
    listeners,
    invoke: vi.fn((cmd, args) => {
      calls.push([cmd, args]);
      if (!(cmd in answers)) return Promise.reject(`Command ${cmd} not found`);
      const a = answers[cmd];
      return a instanceof Error ? Promise.reject(a.message) : Promise.resolve(a);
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
    deliver(event, payload) {
      for (const [id, l] of listeners) if (l.event === event) l.fn({ event, id, payload });
    },
  };
}

let ipc;
beforeEach(() => {
  ipc = fakeBridge({
    getPendingUpdate: { version: '2.2.0' },
    'plugin:event|emit': null,
    'plugin:event|emit_to': null,
    'plugin:window|close': null,
    'plugin:window|is_maximized': true,
    'plugin:window|minimize': new Error('Command plugin:window|minimize not allowed by ACL'),
    'plugin:webview|get_all_webviews': [
      { label: 'main', windowLabel: 'main', url: 'app://localhost/index.html' },
      { label: 'settings', windowLabel: 'settings' },
    ],
  });
  window.__SHELL_IPC__ = ipc;
});
afterEach(() => {
  delete window.__SHELL_IPC__;
});

describe('invoke', () => {
  it('passes the command and its named arguments and settles with the answer', async () => {
    await expect(invoke('getPendingUpdate', { a: 1 })).resolves.toEqual({ version: '2.2.0' });
    expect(ipc.calls).toEqual([['getPendingUpdate', { a: 1 }]]);
  });

  it('sends an empty argument object when none is given', async () => {
    await invoke('getPendingUpdate');
    expect(ipc.calls[0][1]).toEqual({});
  });

  it('rejects with the error value the shell gives', async () => {
    await expect(invoke('nosuch')).rejects.toBe('Command nosuch not found');
  });

  it('rejects instead of throwing when the bridge is missing', async () => {
    delete window.__SHELL_IPC__;
    const p = invoke('getPendingUpdate');
    expect(p).toBeInstanceOf(Promise);
    await expect(p).rejects.toThrow('the shell bridge is not available');
  });
});

describe('events', () => {
  it('emit and emitTo call the event operations with their argument names', async () => {
    await emit('exit-app', '');
    await emitTo('accessibility', 'shortcut-opacity', 0.35);
    expect(ipc.calls).toEqual([
      ['plugin:event|emit', { event: 'exit-app', payload: '' }],
      ['plugin:event|emit_to', { target: 'accessibility', event: 'shortcut-opacity', payload: 0.35 }],
    ]);
  });

  it('listen hands deliveries to the handler until the stop function runs', async () => {
    const seen = [];
    const stop = await listen('shortcut-triggered', (e) => seen.push(e));
    ipc.deliver('shortcut-triggered', 'control+ArrowUp');
    ipc.deliver('other-event', 'ignored');
    await stop();
    ipc.deliver('shortcut-triggered', 'control+ArrowDown');
    expect(seen).toEqual([{ event: 'shortcut-triggered', id: 1, payload: 'control+ArrowUp' }]);
    expect(ipc.unlisten).toHaveBeenCalledWith('shortcut-triggered', 1);
  });

  it('a stop function called twice unlistens once', async () => {
    const stop = await listen('config-changed', () => {});
    await stop();
    await stop();
    expect(ipc.unlisten).toHaveBeenCalledTimes(1);
  });

  it('listen rejects when the shell refuses the listener', async () => {
    ipc.listen.mockImplementationOnce(() => Promise.reject('Command plugin:event|listen not allowed by ACL'));
    await expect(listen('x', () => {})).rejects.toBe('Command plugin:event|listen not allowed by ACL');
  });

  it('listen rejects when the bridge is missing', async () => {
    delete window.__SHELL_IPC__;
    await expect(listen('x', () => {})).rejects.toThrow('the shell bridge is not available');
  });
});

describe('current window', () => {
  it.each([
    ['close', 'plugin:window|close'],
    ['isMaximized', 'plugin:window|is_maximized'],
    ['minimize', 'plugin:window|minimize'],
    ['toggleMaximize', 'plugin:window|toggle_maximize'],
    ['startDragging', 'plugin:window|start_dragging'],
  ])('%s calls %s', async (method, key) => {
    await getCurrentWindow()[method]().catch(() => {});
    expect(ipc.calls).toEqual([[key, {}]]);
  });

  it('answers the shell gives reach the caller', async () => {
    await expect(getCurrentWindow().isMaximized()).resolves.toBe(true);
  });

  it('a refused operation rejects with the shell text so the page can fall back', async () => {
    await expect(getCurrentWindow().minimize()).rejects.toBe('Command plugin:window|minimize not allowed by ACL');
  });
});

describe('web views', () => {
  it('lists label, window label and address of every web view', async () => {
    await expect(getAllWebviews()).resolves.toEqual([
      { label: 'main', windowLabel: 'main', url: 'app://localhost/index.html' },
      { label: 'settings', windowLabel: 'settings', url: '' },
    ]);
    expect(ipc.calls).toEqual([['plugin:webview|get_all_webviews', {}]]);
  });

  it('rejects an answer that is not a list', async () => {
    window.__SHELL_IPC__ = fakeBridge({ 'plugin:webview|get_all_webviews': { label: 'main' } });
    await expect(getAllWebviews()).rejects.toThrow();
  });
});
