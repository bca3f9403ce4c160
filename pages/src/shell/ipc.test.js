import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { emit, emitTo, invoke, listen } from './ipc.js';
import { installFakes } from '../test/fakes.js';
import { getAllWebviews, getCurrentWindow } from './window.js';

const refuse = (text) => () => {
  throw text;
};

let ipc;
let removeFakes;
beforeEach(() => {
  ({ ipc, remove: removeFakes } = installFakes());
  ipc
    .answer('getPendingUpdate', { version: '2.2.0' })
    .answer('nosuch', refuse('Command nosuch not found'))
    .answer('plugin:window|is_maximized', true)
    .answer('plugin:window|minimize', refuse('Command plugin:window|minimize not allowed by ACL'))
    .answer('plugin:webview|get_all_webviews', [
      { label: 'main', windowLabel: 'main', url: 'app://localhost/index.html' },
      { label: 'settings', windowLabel: 'settings' },
    ]);
});
afterEach(() => removeFakes());

// The commands the bridge was asked for, with their arguments.
const calls = () => ipc.invoke.mock.calls;

describe('invoke', () => {
  it('passes the command and its named arguments and settles with the answer', async () => {
    await expect(invoke('getPendingUpdate', { a: 1 })).resolves.toEqual({ version: '2.2.0' });
    expect(calls()).toEqual([['getPendingUpdate', { a: 1 }]]);
  });

  it('sends an empty argument object when none is given', async () => {
    await invoke('getPendingUpdate');
    expect(calls()[0][1]).toEqual({});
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
    expect(calls()).toEqual([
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
    const operation = getCurrentWindow()[method];
    await operation().catch(() => {});
    expect(calls()).toEqual([[key, {}]]);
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
    expect(calls()).toEqual([['plugin:webview|get_all_webviews', {}]]);
  });

  it('rejects an answer that is not a list', async () => {
    ipc.answer('plugin:webview|get_all_webviews', { label: 'main' });
    await expect(getAllWebviews()).rejects.toThrow();
  });
});
