// The page-side interface against the shell's real injected bridge script, with a fake
// native message handler behind it.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { emit, invoke, listen } from './ipc.js';
import { getCurrentWindow } from './window.js';

const bridgeScript = readFileSync(
  join(dirname(fileURLToPath(import.meta.url)), '../../../shell/scripts/01-ipc.js'),
  'utf8',
);

let posted;
let page;

// Loads the bridge into a fresh page whose native side answers from `native(cmd, args)`:
// a value, or a thrown text for an error.
function loadBridge(native) {
  posted = [];
  page = new JSDOM('<!doctype html><div id="root"></div>', { runScripts: 'outside-only' });
  page.window.webkit = {
    messageHandlers: {
      shell: {
        postMessage(text) {
          const { cmd, args } = JSON.parse(text);
          posted.push({ cmd, args });
          try {
            return Promise.resolve(JSON.stringify({ ok: true, value: native(cmd, args) ?? null }));
          } catch (error) {
            return Promise.resolve(JSON.stringify({ ok: false, error }));
          }
        },
      },
    },
  };
  // jsdom has no MessageChannel: a port message here is a task like any other.
  page.window.MessageChannel = class {
    port1 = {};
    port2 = { postMessage: () => setTimeout(() => this.port1.onmessage?.({})) };
  };
  page.window.eval(bridgeScript);
  window.__SHELL_IPC__ = page.window.__SHELL_IPC__;
}

beforeEach(() =>
  loadBridge((cmd) => {
    if (cmd === 'plugin:window|minimize') throw 'Command plugin:window|minimize not allowed by ACL';
    if (cmd === 'getAppName') return 'Ombravista';
    return null;
  }),
);
afterEach(() => {
  delete window.__SHELL_IPC__;
  page.window.close();
});

describe('page-side interface over the injected bridge', () => {
  it('a command travels as {cmd, args} and its value comes back', async () => {
    await expect(invoke('getAppName', { x: 1 })).resolves.toBe('Ombravista');
    expect(posted).toEqual([{ cmd: 'getAppName', args: { x: 1 } }]);
  });

  it('an error answer rejects with the shell text', async () => {
    await expect(getCurrentWindow().minimize()).rejects.toBe('Command plugin:window|minimize not allowed by ACL');
  });

  it('events registered through listen arrive with their payload and stop after unlisten', async () => {
    const seen = [];
    const stop = await listen('trayicon-opacity', (e) => seen.push([e.event, e.payload]));
    expect(posted).toEqual([{ cmd: 'plugin:event|listen', args: { event: 'trayicon-opacity' } }]);
    window.__SHELL_IPC__.deliver('trayicon-opacity', 0.4);
    await stop();
    window.__SHELL_IPC__.deliver('trayicon-opacity', 0.6);
    expect(seen).toEqual([['trayicon-opacity', 0.4]]);
    expect(posted.at(-1)).toEqual({ cmd: 'plugin:event|unlisten', args: { event: 'trayicon-opacity' } });
  });

  it('emit posts the event operation with event and payload', async () => {
    await emit('shift-changed', 'night');
    expect(posted).toEqual([{ cmd: 'plugin:event|emit', args: { event: 'shift-changed', payload: 'night' } }]);
  });
});

describe('deliveries in a task of their own', () => {
  const nextTask = () => new Promise((resolve) => setTimeout(resolve));

  it('come after the promises the page settles meanwhile, such as an answer it waits on', async () => {
    const seen = [];
    await listen('shortcut-opacity', (e) => seen.push(`event ${e.payload}`));
    // An answer that takes several promise steps to reach the code waiting on it.
    let answer = Promise.resolve();
    for (let i = 0; i < 10; i += 1) answer = answer.then(() => undefined);
    answer.then(() => seen.push('answer'));
    window.__SHELL_IPC__.deliverLater('shortcut-opacity', 0.55);
    expect(seen).toEqual([]);
    await nextTask();
    expect(seen).toEqual(['answer', 'event 0.55']);
  });

  it('keep their place: deliveries that come after one still waiting wait behind it', async () => {
    const seen = [];
    await listen('a', (e) => seen.push(e.payload));
    await listen('b', (e) => seen.push(e.payload));
    const ipc = window.__SHELL_IPC__;
    ipc.deliverLater('a', 1);
    ipc.deliver('b', 2);
    ipc.deliverLater('a', 3);
    ipc.deliver('b', 4);
    expect(seen).toEqual([]);
    await nextTask();
    expect(seen).toEqual([1, 2, 3, 4]);
    // Nothing waits any more: a delivery goes at once again.
    ipc.deliver('b', 5);
    expect(seen).toEqual([1, 2, 3, 4, 5]);
  });
});
